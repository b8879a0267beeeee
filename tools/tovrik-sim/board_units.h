// Scaling of the board's converter counts, as the console shows them.
#pragma once

#include <cstdint>

#include "status_block.h" // COUNTS_PER_VOLT: the tool scales counts as the console does

namespace simtool
{

using ::COUNTS_PER_VOLT;
inline constexpr int THERMISTOR_CHANNEL = 10;

// The converter word read as a signed count.
inline std::int16_t signed_count(std::uint16_t word)
{
    return static_cast<std::int16_t>(word);
}

// Volts for a count, in double precision like the console.
inline double count_volts(std::int16_t count)
{
    return count / static_cast<double>(COUNTS_PER_VOLT);
}

} // namespace simtool
