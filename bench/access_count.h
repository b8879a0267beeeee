// How many platform accesses the driver has made so far in this process.
// The null platform counts its own; for any other platform the counting
// layer (counting_layer.cpp) counts the calls on their way through.
#pragma once

#include <cstdint>

struct AccessCount {
    std::uint64_t port; // port_in8, port_out8, port_in16
    std::uint64_t bda;  // bda_read8/16, bda_write8/16
};

AccessCount access_count(void);
