// Pieces of text that both tools print.
#pragma once

#include <cstdint>
#include <string>

namespace tools_common
{

// Bits count-1 .. 0 as '0' and '1', the highest on the left.
std::string bit_row(std::uint32_t bits, int count);

// A JSON string literal, quotes included: '"' and '\' escaped, control
// characters as \u00XX, every other byte as it is.
std::string json_string(const std::string &text);

} // namespace tools_common
