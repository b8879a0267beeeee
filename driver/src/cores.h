// The cores of the six driver operations.  The public entries (entries.cpp)
// wrap each of them twice, by value and by reference, and add nothing.
#pragma once

#include <cstdint>

std::uint16_t io_version_core(std::uint16_t arg);
std::uint16_t io_init_core(std::uint16_t arg);
std::uint16_t relay_set_core(std::uint16_t relay);
std::uint16_t relay_clear_core(std::uint16_t relay);
std::uint16_t digital_in_core(std::uint16_t input);
std::uint16_t analog_in_core(std::uint16_t channel);

// The input reads' accesses alone, for a caller that holds the board-wide
// lock already (one take for a whole word of inputs or set of channels):
// the same accesses in the same order as digital_in_core and
// analog_in_core make under their own take.  `channel` must be a channel.
std::uint16_t digital_in_locked(std::uint16_t input);
std::uint16_t analog_in_locked(std::uint16_t channel);
