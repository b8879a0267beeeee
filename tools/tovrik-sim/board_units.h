// Scaling of the board's converter counts, as the console shows them.
#pragma once

#include <cstdint>

#include "board/board_facts.h"

namespace tovrik_sim
{

// The converter word read as a signed count.
inline std::int16_t signed_count(std::uint16_t word)
{
    return static_cast<std::int16_t>(word);
}

// Volts for a count, as the console shows them (count_to_volts).
inline double count_volts(std::int16_t count)
{
    return count_to_volts(static_cast<std::uint16_t>(count));
}

} // namespace tovrik_sim
