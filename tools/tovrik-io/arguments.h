// The words typed on the command line, checked before the board is opened
// (the parsers are shared with tovrik-sim: tools/common/line_words.h).
#pragma once

#include "tools/common/line_words.h"
#include "tools/common/parsed.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{

using tools_common::line_bits;
using tools_common::parse_lines;
using tools_common::parse_number;
using tools_common::parse_numbers;
using tools_common::Parsed;

// A word as a message shows it (the tools' one rule).
using tools_common::escaped;

} // namespace tovrik_io
