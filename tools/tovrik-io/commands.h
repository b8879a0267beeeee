// The adders of the one-shot, logging and monitoring commands (each in its
// command_*.cpp).
#pragma once

#include "tools/tovrik-io/command.h"

namespace tovrik_io
{

Command add_info(CLI::App &tool);    // command_info.cpp
Command add_get(CLI::App &tool);     // command_inputs.cpp
Command add_inputs(CLI::App &tool);  // command_inputs.cpp
Command add_set(CLI::App &tool);     // command_relays.cpp
Command add_clear(CLI::App &tool);   // command_relays.cpp
Command add_relays(CLI::App &tool);  // command_relays.cpp
Command add_analog(CLI::App &tool);  // command_analog.cpp
Command add_temp(CLI::App &tool);    // command_analog.cpp
Command add_read(CLI::App &tool);    // command_read.cpp
Command add_log(CLI::App &tool);     // command_log.cpp
Command add_monitor(CLI::App &tool); // command_monitor.cpp
Command add_watch(CLI::App &tool);   // watch_command.cpp
Command add_control(CLI::App &tool); // command_control.cpp

} // namespace tovrik_io
