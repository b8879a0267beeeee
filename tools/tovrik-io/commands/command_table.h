// Every command of the tool, in the order --help lists them.
#pragma once

#include <span>

#include "commands/command.h"

namespace tovrik_io
{

std::span<const CommandAdder> command_table();

} // namespace tovrik_io
