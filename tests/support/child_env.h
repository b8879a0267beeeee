// The environment a program under test runs with.  The tests never hand a
// program the user's own settings: every variable our programs read
// (TOVRIK_*, XDG_*) is left out of the test runner's environment, and only
// what the test sets itself goes in, so that a test can never reach the
// user's own board.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support
{

using EnvList = std::vector<std::pair<std::string, std::string>>;

// The runner's environment without TOVRIK_* and XDG_*, then `set` (each
// replacing a variable of the same name), as NAME=value texts.
std::vector<std::string> child_environment(const EnvList &set);

// True for a variable the tests never pass on from the runner.
bool is_users_own(const std::string &name);

// argv/envp pointers into `texts` for execve, ending in nullptr.  Build
// them before fork: the child must not allocate.
std::vector<char *> exec_pointers(std::vector<std::string> &texts);

} // namespace test_support
