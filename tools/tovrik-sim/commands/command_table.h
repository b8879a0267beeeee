// Every command of tovrik-sim, in the order --help lists them; the first is
// the one run when none is named.
#pragma once

#include <span>

#include "commands/commands.h"

namespace tovrik_sim
{

std::span<const CommandAdder> command_table();

} // namespace tovrik_sim
