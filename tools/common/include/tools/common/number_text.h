// Numbers as the tools write them and read them back: the readers take the
// whole text or nothing, the writers give the exact text the recordings and
// the commands print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools_common
{

// A decimal whole number, an optional leading '-' and digits.
std::optional<long long> whole_number(std::string_view text);
// True for "0x" or "0X" followed by at least one more character.
bool has_hex_prefix(std::string_view text);
// Unsigned hex digits only (no sign, no prefix), 1..max_digits of them.
std::optional<std::uint32_t> hex_digits(std::string_view text, std::size_t max_digits);
// "0x" or "0X" and 1..max_digits hex digits.
std::optional<std::uint32_t> prefixed_hex(std::string_view text, std::size_t max_digits);

// A decimal with `decimals` decimals, as printf's %.Nf.
std::string fixed(double value, int decimals);
// "0x0000FFFF" (digits hex digits, upper case).
std::string hex_word(std::uint32_t value, int digits);

} // namespace tools_common
