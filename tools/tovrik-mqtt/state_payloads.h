// What each line's state topic carries, made from one look at the board:
// ON or OFF for an input or a relay; for a channel one JSON object,
//   {"count":2048,"volts":2.501,"degc":25.03,"limit":"within"}
// with degc on the thermistor's channel only and limit (within, below,
// above, no_reading) only where the bench file gives the channel limits.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/bench/bench_file.h"

namespace tovrik_mqtt
{

inline constexpr const char *ON = "ON";
inline constexpr const char *OFF = "OFF";

std::string bit_payload(std::uint32_t bits, unsigned line);

std::string channel_payload(const bench::BenchFile &lines, unsigned channel, std::uint16_t count);

// "within", "below", "above", "no_reading"; empty for a channel without
// limits.
std::string limit_word(const bench::BenchFile &lines, unsigned channel, std::uint16_t count);

} // namespace tovrik_mqtt
