// Pieces of text that both tools print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools_common
{

// A word or a name as a message shows it: control characters escaped
// ("\n", "\x1b"), every other byte (UTF-8 included) as it is, so that the
// message stays one line and sends nothing to the terminal.  The one rule
// for every message of both tools (message_escape).
std::string escaped(std::string_view text);

// "1..100" or, with a unit, "1..3600000 ms": a range as messages show it.
std::string range_text(unsigned long first, unsigned long last, const char *unit = "");

// "<subject> is out of range <first>..<last>[ <unit>]": the one way a
// message says that a number lies outside what the board or the tool takes
// (the board's facts give the ranges).
std::string out_of_range(const std::string &subject, unsigned long first, unsigned long last,
                         const char *unit = "");

// "Terminal 70x24 too small: needs 80x24 (q quits)": what a live view shows
// in place of its screen while the window is too small, in the console's
// words.
std::string window_too_small(int columns, int rows, int needed_columns, int needed_rows);

// Bits count-1 .. 0 as '0' and '1', the highest on the left.
std::string bit_row(std::uint32_t bits, int count);

// A JSON string literal, quotes included: '"' and '\' escaped, control
// characters as \u00XX, every other byte as it is.
std::string json_string(const std::string &text);

} // namespace tools_common
