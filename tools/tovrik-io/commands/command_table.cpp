/*
 * Keeps the adders in one constant array and hands out a view of it, which stays valid because the
 * array has static storage.
 */
#include "commands/command_table.h"

#include "commands/commands.h"

namespace tovrik_io
{
namespace
{

constexpr CommandAdder COMMANDS[] = {
    add_info,  add_lines,   add_get,    add_inputs,  add_wait,  add_set,
    add_clear, add_pulse,   add_relays, add_analog,  add_temp,  add_read,
    add_log,   add_monitor, add_watch,  add_control, add_check, add_plot,
};

} // namespace

std::span<const CommandAdder> command_table()
{
    return COMMANDS;
}

} // namespace tovrik_io
