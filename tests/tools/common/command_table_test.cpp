// A tool's table of commands: each adds its subcommand in the table's order,
// and the one the line names is the one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/command_table.h"

namespace
{

using tools_common::Command;
using tools_common::CommandAdder;

Command add_first(CLI::App &tool)
{
    return {tool.add_subcommand("first", "the first"), [] { return 10; }};
}

Command add_second(CLI::App &tool)
{
    return {tool.add_subcommand("second", "the second"), [] { return 20; }};
}

constexpr CommandAdder TABLE[] = {add_first, add_second};

TEST(CommandTable, TheCommandNamedIsTheOneRun)
{
    const struct {
        std::vector<std::string> words;
        int status; // -1: none chosen
    } cases[] = {{{}, -1}, {{"first"}, 10}, {{"second"}, 20}};
    for (const auto &c : cases) {
        CLI::App app{"a tool", "tool"};
        const std::vector<Command> commands = tools_common::add_commands(app, TABLE);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(app.get_subcommands({})[0]->get_name(), "first");
        EXPECT_EQ(app.get_subcommands({})[1]->get_name(), "second");
        std::vector<std::string> args = c.words;
        std::reverse(args.begin(), args.end()); // CLI11 takes them last first
        app.parse(args);
        const Command *chosen = tools_common::chosen_command(commands);
        if (c.status < 0) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->run(), c.status);
        }
    }
}

} // namespace
