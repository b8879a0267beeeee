// The numbers typed on a command line, checked before anything is touched:
// each parser yields the value, or one line naming the bad word and the
// range it must be in.  Lines and relays are named in one place
// (parse_lines), so that every command takes the same words for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/parsed.h"

namespace tools_common
{

// A decimal number first..last for `what` ("input", "interval"); `unit`, if
// not empty, follows the range ("1..3600000 ms").  Decimal only: "0x5" and
// "010" read as the words they are ("010" is ten).
//   "input 32 is out of range 0..31", "input '5x' is not a number 0..31"
Parsed<unsigned long> parse_number(std::string_view word, const char *what, unsigned long first,
                                   unsigned long last, const char *unit = "");

// Every word a number 0..last; the first bad word is the error.
Parsed<std::vector<std::uint16_t>> parse_numbers(const std::vector<std::string> &words,
                                                 const char *what, unsigned last);

// The lines (inputs, relays) that the words name, in the order given: each
// word a number 0..last, a range "0-7" (upwards), a list "3,5,9", or a mix
// of them ("0-3,8"); "all" for every line 0..last.  The first bad word is
// the error, naming the word.
//   "relay 20 is out of range 0..19", "relay range '7-3' goes down: write 3-7"
Parsed<std::vector<std::uint16_t>> parse_lines(const std::vector<std::string> &words,
                                               const char *what, unsigned last);

// A level as every command takes it: 1 or 0, on or off, high or low, in
// any case.  "level 'up' is not 0 or 1, off or on, low or high" (`what`
// first).
Parsed<bool> parse_level(std::string_view word, const char *what = "level");

// A duration in whole milliseconds first..last: a bare number is ms, or the
// number carries its unit, ms or s ("200ms", "1.5s", "0.2s"; in any case).
//   "pulse 0 ms is out of range 1..60000 ms",
//   "timeout '1x' is not a duration 0..86400000 ms (like 200, 200ms or 1.5s)"
Parsed<unsigned long> parse_duration_ms(std::string_view word, const char *what,
                                        unsigned long first, unsigned long last);

// The words the tools give a meaning of their own wherever a line is named
// or a level given: "all", "none", the levels (on, off, high, low) and the
// relay expressions' and, or, not.  No bench file may name a line with one,
// so that "clear all" always means every relay.
inline constexpr const char *GRAMMAR_WORDS[] = {"all", "none", "on", "off", "high",
                                                "low", "and",  "or", "not"};
bool grammar_word(std::string_view word);

// The lines as one word, bit n for line n (each line once).
std::uint32_t line_bits(const std::vector<std::uint16_t> &lines);

} // namespace tools_common
