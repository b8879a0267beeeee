// The values a bench file gives with their units: "2.45 V", "50 ms",
// "25 degC", "0.5 degC/s".  A value is a TOML string, the number and its unit
// with or without a space between; a bare number is refused, so that no
// value is ever read in the wrong unit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tools/common/parsed.h"

namespace bench
{

using tools_common::Parsed;

enum class Quantity {
    volts,              // V or mV
    duration,           // us, ms or s
    celsius,            // degC or C
    celsius_per_second, // degC/s
};

// "V", "ms", "degC", "degC/s": the unit a message asks for.
const char *unit_word(Quantity quantity);

// The number in the quantity's base unit (volts, seconds, degC, degC/s),
// or one line saying what is wrong: "'2.4 A' has unit 'A': needs V or mV".
Parsed<double> parse_quantity(std::string_view text, Quantity quantity);

// A whole number of microseconds for a duration in seconds.
std::chrono::microseconds to_microseconds(double seconds);

} // namespace bench
