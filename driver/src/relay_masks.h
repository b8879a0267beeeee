// Single-bit masks for the relay shadow, taken from tables rather than a
// shift by a variable count.
#pragma once

#include <cstdint>

extern const std::uint16_t set_masks[16];   // entry k = 1 << k
extern const std::uint16_t clear_masks[16]; // entry k = ~(1 << k), 16 bits
