/*
 * Builds the commands from a table of adders and, after CLI11's parse, finds the chosen one.
 */
#include "tools/common/command_table.h"

namespace tools_common
{

std::vector<Command> add_commands(CLI::App &tool, std::span<const CommandAdder> table)
{
    std::vector<Command> commands;
    for (const CommandAdder add : table) {
        commands.push_back(add(tool));
    }
    return commands;
}

const Command *chosen_command(const std::vector<Command> &commands)
{
    for (const Command &command : commands) {
        if (command.line->parsed()) {
            // Points into the caller's vector, so it holds only while that vector lives unchanged.
            return &command;
        }
    }
    return nullptr;
}

} // namespace tools_common
