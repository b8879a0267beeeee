// The tovrik-sim commands.  Each takes its arguments as typed, checks all of
// them before it opens the state file, and returns the exit status:
// EXIT_OK, EXIT_BAD_INPUT (nothing changed) or EXIT_STATE_FILE (also a
// board used by programs, for reset).  Messages go
// to stderr as one line, results to stdout.
#pragma once

#include <optional>
#include <string>

#include "tools/common/exit_status.h"
#include "tools/common/report.h"
#include "trace_listing.h"

namespace tovrik_sim
{

using tools_common::EXIT_BAD_INPUT;
using tools_common::EXIT_OK;
inline constexpr int EXIT_STATE_FILE = tools_common::EXIT_FAILED;
inline constexpr int EXIT_OUTPUT_FAILED = tools_common::EXIT_FAILED; // a write on stdout failed

int command_status(bool json);
// With no level, prints the input's level; with one, sets it.
int command_input(const std::string &number, const std::optional<std::string> &level);
int command_inputs(const std::string &mask);
int command_analog(const std::string &channel, const std::string &value);
int command_temp(const std::string &degc);
int command_watch();
int command_trace(const TraceRequest &request);
int command_fault(const std::string &fault);
// Refused while programs use the board, unless `force`.
int command_reset(bool force);
// The simulated unit of the bench file, until Ctrl-C.
int command_bench(const std::string &file);

// One line on stderr, prefixed with the program's name.
using tools_common::report;

} // namespace tovrik_sim
