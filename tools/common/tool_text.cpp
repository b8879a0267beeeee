#include "tools/common/tool_text.h"

#include "os/message_text.h"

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

std::string escaped(std::string_view text)
{
    const std::string piece(text);
    std::string shown(4 * piece.size() + 1, '\0');
    shown.resize(message_escape(piece.c_str(), shown.data(), shown.size()));
    return shown;
}

std::string bit_row(std::uint32_t bits, int count)
{
    std::string row;
    for (int bit = count - 1; bit >= 0; --bit) {
        row += ((bits >> bit) & 1u) != 0 ? '1' : '0';
    }
    return row;
}

std::string json_string(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace tools_common
