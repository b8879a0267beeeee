// The words typed on the command line, checked before the board is opened
// (the parsers are shared with tovrik-sim: tools/common/line_words.h); here
// the inputs, relays and channels also take their names in the run's bench
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/line_words.h"
#include "tools/common/parsed.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{

using tools_common::line_bits;
using tools_common::parse_number;
using tools_common::Parsed;

// Every word a number 0..last, or for inputs, relays and channels also a
// line's name in the run's bench file; the first bad word is the error.
Parsed<std::vector<std::uint16_t>> parse_numbers(const std::vector<std::string> &words,
                                                 const char *what, unsigned last);

// The lines as tools_common::parse_lines takes them (numbers, ranges 0-7,
// lists 3,5,9, all), where each number of a list may also be the line's
// name in the run's bench file ("uut_power,3").
Parsed<std::vector<std::uint16_t>> parse_lines(const std::vector<std::string> &words,
                                               const char *what, unsigned last);

// A word as a message shows it (the tools' one rule).
using tools_common::escaped;

} // namespace tovrik_io
