// The tovrik-sim commands, each in its own file of this folder, as the
// command table holds them (tools/common/command_table.h).  Each run checks
// every word before it opens the state file, and returns the exit status:
// EXIT_OK, EXIT_BAD_INPUT (nothing changed) or EXIT_STATE_FILE (also a
// board used by programs, for reset).  Messages go to stderr as one line,
// results to stdout.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/common/command_table.h"
#include "tools/common/exit_status.h"
#include "tools/common/report.h"

namespace tovrik_sim
{

using tools_common::Command;
using tools_common::CommandAdder;
using tools_common::EXIT_BAD_INPUT;
using tools_common::EXIT_OK;
inline constexpr int EXIT_STATE_FILE = tools_common::EXIT_FAILED;
inline constexpr int EXIT_OUTPUT_FAILED = tools_common::EXIT_FAILED; // a write on stdout failed

// The status (the default command); it brings the tool's own --json, which
// goes with it alone.
Command add_status(CLI::App &tool); // status.cpp
// With no level, prints the input's level; with one, sets it.
Command add_input(CLI::App &tool);  // input.cpp
Command add_inputs(CLI::App &tool); // inputs.cpp
Command add_analog(CLI::App &tool); // analog.cpp
Command add_temp(CLI::App &tool);   // temp.cpp
Command add_watch(CLI::App &tool);  // watch.cpp
Command add_trace(CLI::App &tool);  // trace.cpp
Command add_fault(CLI::App &tool);  // fault.cpp
// Refused while programs use the board, unless --force.
Command add_reset(CLI::App &tool); // reset.cpp
// Checks the arguments and the whole recording before it opens the board
// (EXIT_BAD_INPUT, nothing changed), then plays it.  A stop (Ctrl-C,
// SIGTERM, SIGHUP) ends it at once with EXIT_OK, the board as the last row
// set it.
Command add_play(CLI::App &tool); // play.cpp
// A real-board program on this board (run.h).
Command add_run(CLI::App &tool); // run_command.cpp
// The simulated unit of the bench file, until Ctrl-C.
Command add_bench(CLI::App &tool); // bench.cpp

// One line on stderr, prefixed with the program's name.
using tools_common::report;

} // namespace tovrik_sim
