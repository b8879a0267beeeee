// Parsing of the values typed on the tovrik-sim command line.  Each parser
// either yields the value or one line saying what is wrong with the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/line_words.h"
#include "tools/common/number_text.h"
#include "tools/common/parsed.h"

namespace tovrik_sim
{

using tools_common::has_hex_prefix;
using tools_common::hex_digits;
using tools_common::Parsed;
using tools_common::prefixed_hex;
using tools_common::whole_number;

// Digital input number 0..31, decimal.
Parsed<int> parse_input_number(std::string_view text);

// Input level: "0" or "1", "off" or "on", "low" or "high", in any case
// (the tools' one parser of levels).
inline Parsed<bool> parse_level(std::string_view text)
{
    return tools_common::parse_level(text, "input level");
}

// All 32 inputs as hex (bit n = input n), with or without 0x, 1..8 digits.
Parsed<std::uint32_t> parse_input_mask(std::string_view text);

// Analog channel number 0..10, decimal.
Parsed<int> parse_channel(std::string_view text);

// The word a channel's converter returns: a signed count -32768..32767, a
// 16-bit hex word 0x0000..0xFFFF, or volts with a V suffix ("2.5V"), turned
// into the nearest whole count at 819 counts per volt.
Parsed<std::uint16_t> parse_analog_value(std::string_view text);

// A finite temperature in degC, decimal, with or without the unit: "25",
// "25C", "25degC" (the unit in any case).
Parsed<double> parse_celsius(std::string_view text);

// How many lines to list: a whole number 0 or more.
Parsed<std::size_t> parse_line_count(std::string_view text);

} // namespace tovrik_sim
