/*
 * Turns words of the command line into input numbers, channels, masks, analog values, temperatures
 * and line counts. Each parser returns either a value with an empty message or no value with a
 * message that names what was given, so callers tell failure by the missing value. Values out of
 * range are refused and not clamped, and the checks come before the casts to narrower types.
 */
#include "value_parse.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "board_units.h"
#include "sim/sim_control.h"
#include "tools/common/number_text.h"
#include "tools/common/tool_text.h"

namespace tovrik_sim
{
namespace
{

std::string quoted(std::string_view text)
{
    return tools_common::quoted(text);
}

std::string lower(std::string_view text)
{
    std::string word(text);
    for (char &c : word) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return word;
}

// Digits with an optional '-' that whole_number() still refused: a number too big
// even for 64 bits, which only means "out of range".
bool digits_only(std::string_view text)
{
    // A lone "-" leaves nothing behind the sign and does not count as digits.
    const std::string_view unsigned_part =
        (!text.empty() && text[0] == '-') ? text.substr(1) : text;
    return !unsigned_part.empty() &&
           unsigned_part.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<double> real(std::string_view text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    // The fixed format takes no exponent, so "1e3" stops at the "e" and fails the test for the end
    // of the text. from_chars does accept "inf" and "nan", which is why the result must also be
    // finite.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// `last` is the highest number accepted, not a count, and must not be negative since it is also
// converted to unsigned.
Parsed<int> number_in_range(std::string_view text, const char *what, int last)
{
    const auto top = static_cast<unsigned long>(last);
    const auto value = whole_number(text);
    if (!value) {
        const std::string subject = std::string(what) + " " + quoted(text);
        return {std::nullopt, digits_only(text) ? tools_common::out_of_range(subject, 0, top)
                                                : subject + " is not a number"};
    }
    // Compared before the cast to int, so a number too big for an int cannot wrap round into the
    // range.
    if (*value < 0 || *value > last) {
        return {std::nullopt, tools_common::out_of_range(
                                  std::string(what) + " " + std::to_string(*value), 0, top)};
    }
    return {static_cast<int>(*value), {}};
}

} // namespace

Parsed<int> parse_input_number(std::string_view text)
{
    return number_in_range(text, "input number", DIGITAL_INPUTS - 1);
}

Parsed<int> parse_channel(std::string_view text)
{
    return number_in_range(text, "channel", ANALOG_CHANNELS - 1);
}

Parsed<std::uint32_t> parse_input_mask(std::string_view text)
{
    // The prefix is optional, so "5" and "0x5" both select inputs 0 and 2.
    const std::string_view digits = has_hex_prefix(text) ? text.substr(2) : text;
    const auto value = hex_digits(digits, 8);
    if (!value) {
        return {std::nullopt,
                "inputs " + quoted(text) + " is not a hex word of 1 to 8 digits (bit n = input n)"};
    }
    return {*value, {}};
}

Parsed<std::uint16_t> parse_analog_value(std::string_view text)
{
    const std::string range = sim::ANALOG_VALUE_WORDS;
    // A hex word is taken as the raw 16 bits and everything else as a signed value: 0xFFFF is
    // accepted and stands for the count -1, while a decimal 65535 is refused below.
    if (has_hex_prefix(text)) {
        const auto value = hex_digits(text.substr(2), 4);
        if (!value) {
            return {std::nullopt, "count " + quoted(text) + " does not fit " + range};
        }
        return {static_cast<std::uint16_t>(*value), {}};
    }
    if (!text.empty() && (text.back() == 'V' || text.back() == 'v')) {
        const auto volts = real(text.substr(0, text.size() - 1));
        if (!volts) {
            return {std::nullopt, "voltage " + quoted(text) + " is not a number of volts"};
        }
        // Rounded before the range check, so a voltage slightly past the end still passes when its
        // nearest count is 32767 or -32768. The check must precede the cast, which is undefined
        // for a double out of range.
        const double counts = std::round(*volts * static_cast<double>(COUNTS_PER_VOLT));
        if (counts < std::numeric_limits<std::int16_t>::min() ||
            counts > std::numeric_limits<std::int16_t>::max()) {
            return {std::nullopt, "voltage " + quoted(text) + " does not fit " + sim::volts_span()};
        }
        return {static_cast<std::uint16_t>(static_cast<std::int16_t>(counts)), {}};
    }
    const auto value = whole_number(text);
    if (!value) {
        // Tells a number too long to read from a word that is no number: twenty nines do not fit
        // the range, while "abc" is not a count at all.
        return {std::nullopt, digits_only(text) ? "count " + quoted(text) + " does not fit " + range
                                                : "value " + quoted(text) +
                                                      " is not a count or a voltage " + range};
    }
    if (*value < std::numeric_limits<std::int16_t>::min() ||
        *value > std::numeric_limits<std::int16_t>::max()) {
        return {std::nullopt, "count " + std::to_string(*value) + " does not fit " + range};
    }
    return {static_cast<std::uint16_t>(static_cast<std::int16_t>(*value)), {}};
}

Parsed<double> parse_celsius(std::string_view text)
{
    std::string_view number = text;
    // The longer unit is tried first: "25degC" also ends in "c", and removing only that would
    // leave "25deg". A unit is removed only when something stands before it, so a lone "C" is
    // refused as a number. A blank before the unit stays in the text and makes real() refuse it.
    for (const std::string_view unit : {"degc", "c"}) {
        if (number.size() > unit.size() &&
            lower(number.substr(number.size() - unit.size())) == unit) {
            number.remove_suffix(unit.size());
            break;
        }
    }
    const auto value = real(number);
    if (!value) {
        return {std::nullopt, "temperature " + quoted(text) + " is not a number of degC"};
    }
    return {*value, {}};
}

Parsed<std::size_t> parse_line_count(std::string_view text)
{
    const auto value = whole_number(text);
    // 0 is allowed; a negative count and a word that is no number share one message.
    if (!value || *value < 0) {
        return {std::nullopt, "line count " + quoted(text) + " is not a whole number 0 or more"};
    }
    return {static_cast<std::size_t>(*value), {}};
}

} // namespace tovrik_sim
