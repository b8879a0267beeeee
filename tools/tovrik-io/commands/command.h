// One command of the tool, as the command table holds it.
//
// A command adds its subcommand to the tool's command line, with options
// and arguments bound to values of its own, and hands back what runs it once
// the line is parsed.  The run checks every word first and answers bad input
// with EXIT_BAD_INPUT before the board is opened; then it takes the board
// (board_session.h) and returns the exit status.  A new command is one
// adder function and one line in command_table.cpp.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace tovrik_io
{

struct Command {
    CLI::App *line;           // the subcommand
    std::function<int()> run; // runs it with what the line gave
};

using CommandAdder = Command (*)(CLI::App &tool);

// The --json flag of a command whose output a script would parse.
void add_json_flag(CLI::App &command, bool &json);

// Reports a bad word (one line) and gives EXIT_BAD_INPUT.
int bad_input(const std::string &message);

} // namespace tovrik_io
