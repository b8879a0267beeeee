// A private directory per test for state files, removed afterwards, so tests
// on the simulated board can run in parallel.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TempStateDir
{
  public:
    TempStateDir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] ? base : "/tmp") + "/tovrik-sim-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        dir_ = pattern;
    }
    ~TempStateDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempStateDir(const TempStateDir &) = delete;
    TempStateDir &operator=(const TempStateDir &) = delete;

    std::string file(const std::string &name = "board.state") const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

  private:
    std::string dir_;
};
