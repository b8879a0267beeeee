// Pieces of text that both tools print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools_common
{

// A word as a message quotes it, by the one rule of every message
// (message_escape): control characters, C1 controls and bytes that are not
// valid UTF-8 escaped ("\n", "\x1b", "\x9b"), printable text as it is, and a
// word longer than 64 bytes shown by its first 64 and its length,
// "... (131000 bytes)".  NUL bytes are shown too ("\x00").
std::string escaped(std::string_view word);

// "'<word>'", the word escaped as above.
std::string quoted(std::string_view word);

// A whole message by the same rule, its words cut only where no path is that
// long (message_escape): report() prints every message through it.
std::string escaped_message(std::string_view message);

// A path as a message or a listing shows it: escaped the same way, and whole
// up to the longest path there is (4096 bytes).
std::string escaped_path(std::string_view path);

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

} // namespace tools_common
