// Reading a recording one line at a time, whichever format it is in (the
// format and its two forms: format.h).  Only time, inputs, relays and the
// counts are played back; volts and degC are derived from the counts and only
// checked for being numbers (degC may be empty or null outside the
// thermistor's table).
//
// Nothing here touches a file or the board: each function takes the text of
// one line (its line end, LF or CR LF, already removed or not) and gives the
// value or one line saying what is wrong with it, without the file name or
// the line number, which the caller adds.
#pragma once

#include <string_view>

#include "tools/common/parsed.h"
#include "tools/common/recording/format.h"

namespace recording
{

using tools_common::Parsed;

// The format a recording's first line announces.  Refuses a line that is no
// recording's header, and a recording of another version by that version
// and what `reader` takes ("...; this tovrik-sim plays version 1").
Parsed<RecordingFormat> recording_format(std::string_view first_line,
                                         std::string_view reader = "this tovrik-sim plays");

// One sample line of a recording in the given format.
Parsed<Sample> parse_sample(RecordingFormat format, std::string_view line);

} // namespace recording
