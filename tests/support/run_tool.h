// Runs the tovrik-sim binary (or another program of ours) on a state file of
// the test's own and collects what it prints; a temporary directory per test holds the state file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support
{

struct ToolRun {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A fresh temporary directory, removed with everything in it at the end.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs `program` with `args` and TOVRIK_SIM_STATE set to `state_path`,
// stdin on /dev/null.
ToolRun run_program(const std::string &program, const std::string &state_path,
                    const std::vector<std::string> &args);

// Runs the tovrik-sim tool the same way.
ToolRun run_tool(const std::string &state_path, const std::vector<std::string> &args);

std::string read_file(const std::string &path);

// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string &text);

// A refusal as the tools give it: exit `status`, nothing on stdout, and one
// line on stderr that starts "<program>: " and holds `piece`.
::testing::AssertionResult one_line_error(const ToolRun &run, int status,
                                          const std::string &program, const std::string &piece);

} // namespace test_support
