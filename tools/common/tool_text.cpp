/*
 * Builds the phrases and escaped words that messages are made of. Words, paths and whole messages
 * differ only in how much is shown before the text is cut; the escaping itself is done by the
 * message_escape functions.
 */
#include "tools/common/tool_text.h"

#include "os/message_text.h"

#include <algorithm>
#include <cstdio>

namespace tools_common
{

std::string range_text(unsigned long first, unsigned long last, const char *unit)
{
    std::string text = std::to_string(first) + ".." + std::to_string(last);
    if (unit[0] != '\0') {
        text += std::string(" ") + unit;
    }
    return text;
}

std::string window_too_small(int columns, int rows, int needed_columns, int needed_rows)
{
    return "Terminal " + std::to_string(columns) + "x" + std::to_string(rows) +
           " too small: needs " + std::to_string(needed_columns) + "x" +
           std::to_string(needed_rows) + " (q quits)";
}

std::string out_of_range(const std::string &subject, unsigned long first, unsigned long last,
                         const char *unit)
{
    return subject + " is out of range " + range_text(first, last, unit);
}

namespace
{

std::string escaped_within(std::string_view text, std::size_t shown_bytes)
{
    // Room for the worst case, where each byte shown becomes four characters such as \x1b, and for
    // the length note after a cut word. The string is then shortened to the length returned.
    std::string shown(4 * std::min(text.size(), shown_bytes) + 32, '\0');
    shown.resize(
        message_escape_word(text.data(), text.size(), shown_bytes, shown.data(), shown.size()));
    return shown;
}

} // namespace

std::string escaped(std::string_view word)
{
    return escaped_within(word, MESSAGE_WORD_SHOWN);
}

std::string quoted(std::string_view word)
{
    return "'" + escaped(word) + "'";
}

std::string escaped_message(std::string_view message)
{
    std::string shown(4 * message.size() + 1, '\0');
    shown.resize(message_escape_bytes(message.data(), message.size(), shown.data(), shown.size()));
    return shown;
}

std::string escaped_path(std::string_view path)
{
    return escaped_within(path, MESSAGE_WORD_MAX);
}

std::string bit_row(std::uint32_t bits, int count)
{
    std::string row;
    // Bits 5 with count 4 give "0101". A count of 0 gives an empty row; above 32 the shift would
    // be undefined.
    for (int bit = count - 1; bit >= 0; --bit) {
        row += ((bits >> bit) & 1u) != 0 ? '1' : '0';
    }
    return row;
}

} // namespace tools_common
