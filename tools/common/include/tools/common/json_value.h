// JSON as both tools write it, one convention for every command: the keys in
// the order written, numbers as numbers, null for none, volts with 3
// decimals and degC with 2 (the precision the console shows), valid UTF-8
// (bytes that are not are replaced, never passed on raw).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tools_common
{

using Json = nlohmann::ordered_json;

// `value` rounded to `decimals` decimals, as a JSON number (2.501, 25.0).
Json json_rounded(double value, int decimals);

// The bits 0..count-1 of `bits`, index n = bit n, each 0 or 1.
Json json_bit_list(std::uint32_t bits, int count);

// The numbers of the bits set, lowest first.
Json json_set_bits(std::uint32_t bits, int count);

// One line of JSON: the value and '\n'.
std::string json_line(const Json &value);

} // namespace tools_common
