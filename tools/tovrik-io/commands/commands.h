// The adders of the one-shot, logging and monitoring commands (each in its
// own file of this folder).
#pragma once

#include "commands/command.h"

namespace tovrik_io
{

Command add_info(CLI::App &tool);    // info.cpp
Command add_get(CLI::App &tool);     // inputs.cpp
Command add_inputs(CLI::App &tool);  // inputs.cpp
Command add_set(CLI::App &tool);     // relays.cpp
Command add_clear(CLI::App &tool);   // relays.cpp
Command add_relays(CLI::App &tool);  // relays.cpp
Command add_pulse(CLI::App &tool);   // pulse.cpp
Command add_wait(CLI::App &tool);    // wait.cpp
Command add_analog(CLI::App &tool);  // analog.cpp
Command add_temp(CLI::App &tool);    // analog.cpp
Command add_read(CLI::App &tool);    // read.cpp
Command add_log(CLI::App &tool);     // log.cpp
Command add_monitor(CLI::App &tool); // monitor.cpp
Command add_watch(CLI::App &tool);   // watch/command.cpp
Command add_control(CLI::App &tool); // control.cpp
Command add_check(CLI::App &tool);   // check.cpp
Command add_plot(CLI::App &tool);    // plot.cpp
Command add_lines(CLI::App &tool);   // lines.cpp

} // namespace tovrik_io
