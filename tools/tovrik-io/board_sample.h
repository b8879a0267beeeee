// Reading the board through the driver: one full sample (every input, the
// relay shadow, every channel, and the values the console shows for them),
// or its parts.  Shared by every command that reads the board, and by the
// live view.  The board must be open (board_session.h).
//
// A full sample costs 32 input reads (two port accesses each), 11
// conversions (each converts twice) and two reads of the relay shadow.
#pragma once

#include <array>
#include <cstdint>

#include <tovrik.h>

namespace tovrik_io
{

struct BoardSample {
    std::uint32_t inputs = 0;                            // bit n = digital input n
    std::uint32_t relays = 0;                            // the shared relay shadow, bit n = relay n
    std::array<std::uint16_t, ANALOG_CHANNELS> counts{}; // converter words, channel 0 first
    std::array<double, ANALOG_CHANNELS> volts{};         // tovrik_volts of each count
    double celsius = TOVRIK_TEMP_INVALID;                // channel 10 as the console shows it
};

// The 32 inputs as one word, input 0 read first.
std::uint32_t read_inputs();

// Channel `channel`'s converter word (0..10).
std::uint16_t read_count(std::uint16_t channel);

// Everything: inputs, relay shadow, channels 0..10 in this order.
BoardSample read_sample();

// False for TOVRIK_TEMP_INVALID: the count lies outside the thermistor's table.
bool celsius_valid(double celsius);

} // namespace tovrik_io
