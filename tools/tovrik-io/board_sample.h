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

#include "tools/common/recording/format.h"

namespace tovrik_io
{

// What a full read gives: the recording's sample (its time is left 0; the
// command stamps its own).
using BoardSample = recording::Sample;
using recording::celsius_valid;

// The 32 inputs as one word, input 0 read first.
std::uint32_t read_inputs();

// Channel `channel`'s converter word (0..10).
std::uint16_t read_count(std::uint16_t channel);

// Everything: inputs, relay shadow, channels 0..10 in this order.
BoardSample read_sample();

} // namespace tovrik_io
