/*
 * Checks and converts single fields of a recording and words the messages for bad ones. count_word
 * and relay_bits return the value or a message, while is_decimal only answers yes or no and has to
 * be asked before decimal_value.
 */
#include "fields.h"

#include <charconv>
#include <cmath>

#include "board/board_facts.h"
#include "tools/common/number_text.h"
#include "tools/common/tool_text.h"

namespace recording
{
namespace
{

// One bit for each relay, the lowest first: 4 relays would give 0xF.
constexpr std::uint32_t RELAY_BITS_MAX = (1u << RELAY_COUNT) - 1;
constexpr long long COUNT_MIN = -32768;
constexpr long long COUNT_MAX = 65535;

} // namespace

std::string quoted(std::string_view text)
{
    return tools_common::quoted(text);
}

std::string column_name(const char *stem, std::size_t n)
{
    return stem + std::to_string(n);
}

bool is_decimal(std::string_view text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Requiring ptr == end refuses trailing text such as "1.5V". from_chars also reads "inf" and
    // "nan", which isfinite turns away, and "1e999" fails as out of range.
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

std::optional<std::uint16_t> count_of(long long value)
{
    if (value < COUNT_MIN || value > COUNT_MAX) {
        return std::nullopt;
    }
    // Signed and unsigned spellings of a word meet here: -1 and 65535 both give 0xFFFF.
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

Parsed<std::uint16_t> count_word(std::string_view name, std::string_view text)
{
    const auto value = tools_common::whole_number(text);
    if (!value) {
        return failed<std::uint16_t>(std::string(name) + " " + quoted(text) +
                                     " is not a whole number");
    }
    const auto word = count_of(*value);
    if (!word) {
        return failed<std::uint16_t>(std::string(name) + " " + quoted(text) +
                                     " is outside -32768..65535");
    }
    return good(*word);
}

// `text` serves only the message; it is the field as the file has it.
Parsed<std::uint32_t> relay_bits(long long value, std::string_view text)
{
    if (value < 0 || value > RELAY_BITS_MAX) {
        return failed<std::uint32_t>("relays " + quoted(text) + " has bits beyond the " +
                                     std::to_string(RELAY_COUNT) + " relays");
    }
    return good(static_cast<std::uint32_t>(value));
}

double decimal_value(std::string_view text)
{
    // Stays 0 when the text cannot be read.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace recording
