// The words typed on the command line, checked before the board is opened:
// each parser yields the value, or one line naming the bad word and the
// range it must be in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/parsed.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{

using tools_common::Parsed;

// A decimal number first..last for `what` ("input", "interval"); `unit`, if
// not empty, follows the range ("1..3600000 ms").
//   "input 32 is out of range 0..31", "input '5x' is not a number 0..31"
Parsed<unsigned long> parse_number(std::string_view word, const char *what, unsigned long first,
                                   unsigned long last, const char *unit = "");

// Every word a number 0..last, or for inputs, relays and channels also a
// line's name in the run's bench file; the first bad word is the error.
Parsed<std::vector<std::uint16_t>> parse_numbers(const std::vector<std::string> &words,
                                                 const char *what, unsigned last);

// A word as a message shows it (the tools' one rule).
using tools_common::escaped;

} // namespace tovrik_io
