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
