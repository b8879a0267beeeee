// What the readers of both formats share: the results, pieces of the line
// shown in a message, and the checks of the fields both formats carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/parsed.h"

namespace recording
{

using tools_common::Parsed;

template <typename T> Parsed<T> failed(std::string message)
{
    return {std::nullopt, std::move(message)};
}

template <typename T> Parsed<T> good(T value)
{
    return {std::move(value), {}};
}

// A piece of the file in a message: cut when long, control characters
// escaped, so that the message stays one short line.
std::string quoted(std::string_view text);

// "count3", "volts10": a channel's column or array entry.
std::string column_name(const char *stem, std::size_t n);

// A finite decimal number, the whole text.
bool is_decimal(std::string_view text);
// `text` as a number, when is_decimal.
double decimal_value(std::string_view text);

// A channel's count, -32768..65535, as its 16-bit word: from a whole
// number, nothing when outside; from text, the word or what is wrong.
std::optional<std::uint16_t> count_of(long long value);
Parsed<std::uint16_t> count_word(std::string_view name, std::string_view text);

// A relay word with no bits beyond the board's relays.
Parsed<std::uint32_t> relay_bits(long long value, std::string_view text);

} // namespace recording
