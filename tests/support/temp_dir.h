// A fresh temporary folder per test, removed with everything in it at the
// end, so that tests on the simulated board can run in parallel.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support
{

class TempDir
{
  public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovrik-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // A file in the folder; without a name, the simulated board's state file.
    std::string file(const std::string &name = "board.state") const { return path_ + "/" + name; }

  private:
    std::string path_;
};

} // namespace test_support
