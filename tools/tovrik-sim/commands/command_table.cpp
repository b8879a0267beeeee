/*
 * Lists the commands' adders in a constant array with static lifetime, so the returned span stays
 * valid.
 */
#include "commands/command_table.h"

namespace tovrik_sim
{
namespace
{

constexpr CommandAdder COMMANDS[] = {
    add_status, add_input, add_inputs, add_analog, add_temp, add_watch,
    add_trace,  add_fault, add_reset,  add_play,   add_run,  add_bench,
};

} // namespace

std::span<const CommandAdder> command_table()
{
    return COMMANDS;
}

} // namespace tovrik_sim
