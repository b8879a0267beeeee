/*
 * Converts between numbers and their text with from_chars and snprintf. A reader accepts a text
 * only when the parse ends exactly at its last character, so "12x" gives nothing rather than 12.
 */
#include "tools/common/number_text.h"

#include <charconv>
#include <cstdio>

namespace tools_common
{

std::optional<long long> whole_number(std::string_view text)
{
    long long value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

bool has_hex_prefix(std::string_view text)
{
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::optional<std::uint32_t> hex_digits(std::string_view text, std::size_t max_digits)
{
    // For an unsigned type in base 16, from_chars takes neither a minus sign nor a prefix: "-1"
    // fails at once, and "0x1F" stops at the x, short of the end.
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> prefixed_hex(std::string_view text, std::size_t max_digits)
{
    if (!has_hex_prefix(text)) {
        return std::nullopt;
    }
    return hex_digits(text.substr(2), max_digits);
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// digits is a minimum width: 4096 with 5 gives "0x01000", and a longer value keeps its further
// digits.
std::string hex_word(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace tools_common
