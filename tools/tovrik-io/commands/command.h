// One command of the tool, as the command table holds it
// (tools/common/command_table.h).  The run checks every word first and
// answers bad input with EXIT_BAD_INPUT before the board is opened; then it
// takes the board (board_session.h) and returns the exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/common/command_table.h"

namespace tovrik_io
{

using tools_common::Command;
using tools_common::CommandAdder;

// The --json flag of a command whose output a script would parse.
void add_json_flag(CLI::App &command, bool &json);

// Reports a bad word (one line) and gives EXIT_BAD_INPUT.
int bad_input(const std::string &message);

} // namespace tovrik_io
