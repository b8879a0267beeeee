// Runs the tovrik-sim binary (or another program of ours) on a state file of
// the test's own and collects what it prints; a temporary directory per test holds the state file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launch.h"
#include "support/temp_dir.h"

namespace test_support
{

// Runs `program` with `args` and TOVRIK_SIM_STATE set to `state_path`,
// stdin on /dev/null (Program, launch.h).
Ended run_program(const std::string &program, const std::string &state_path,
                  const std::vector<std::string> &args);

// Runs the tovrik-sim tool the same way.
Ended run_tool(const std::string &state_path, const std::vector<std::string> &args);

std::string read_file(const std::string &path);

// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string &text);

// A refusal as the tools give it: exit `status`, nothing on stdout, and one
// line on stderr that starts "<program>: " and holds `piece`.
::testing::AssertionResult one_line_error(const Ended &run, int status, const std::string &program,
                                          const std::string &piece);

} // namespace test_support
