// The command line as both tools set it up and read it with CLI11: the help
// laid out to fit 80 columns with the tool's footer on every page, an
// unknown command refused with the list of commands, and every error of
// CLI11 as one line that points to --help, with the bad-input status.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tools_common
{

// The footer and the narrow name column on the tool's help, and the
// command's footer (one line, pointing to the manual) on every command's
// help but for a command that has a footer of its own (call once the
// commands are added).
void lay_out_help(CLI::App &app, const char *footer, const char *command_footer);

// The command the arguments name: the first word that is no option, nor the
// value of one of `valued` (the tool's own options that take one, as
// "--bench FILE"), or the word after "--".  Empty when there is none.
std::string named_command(int argc, char **argv,
                          std::initializer_list<std::string_view> valued = {});

// False, after reporting "unknown command '<word>'; the commands are ...",
// when `command` is none of the app's commands; true for an empty one.
bool known_command(const CLI::App &app, const std::string &command);

// A CLI11 error as one line, starting small as every message of ours:
// "<what> (see <program> --help)".  Returns EXIT_BAD_INPUT.
int usage_error(const CLI::ParseError &error);

// Parses the command line.  Nothing when the run goes on; otherwise the
// status to exit with: after the help, after --version (through
// `print_version` when given, else as CLI11 prints it), or after a usage
// error.
std::optional<int> parse_command_line(CLI::App &app, int argc, char **argv,
                                      const std::function<int()> &print_version = {});

} // namespace tools_common
