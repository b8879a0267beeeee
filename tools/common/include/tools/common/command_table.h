// A tool's commands as a table, the way both tools are built: each command
// adds its subcommand to the tool's command line, with options and
// arguments bound to values of its own, and hands back what runs it once
// the line is parsed.  The run checks every word first and answers bad
// input with EXIT_BAD_INPUT before it touches the board, then returns the
// exit status.  A new command is one adder function and one line in the
// tool's table.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <span>
#include <vector>

namespace tools_common
{

struct Command {
    CLI::App *line;           // the subcommand
    std::function<int()> run; // runs it with what the line gave
};

using CommandAdder = Command (*)(CLI::App &tool);

// Adds every command of `table` to the tool's line, in the table's order
// (the order --help lists them in).
std::vector<Command> add_commands(CLI::App &tool, std::span<const CommandAdder> table);

// The command the parsed line names, or nullptr when it names none.
const Command *chosen_command(const std::vector<Command> &commands);

} // namespace tools_common
