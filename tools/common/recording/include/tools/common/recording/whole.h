// A whole recording read into memory, for the commands that look at all of
// it at once (plot, the VCD export): its format, the names its header gives
// the lines and every sample in order.  Each line is checked as the player
// checks it; a bad one is refused with its line number.
#pragma once

#include <string>
#include <vector>

#include "tools/common/parsed.h"
#include "tools/common/recording/format.h"

namespace recording
{

struct WholeRecording {
    RecordingFormat format = RecordingFormat::csv;
    HeaderNames names;
    std::vector<Sample> samples;
};

// The recording at `path`: "FILE: line 3: 25 columns where a row has 26",
// "FILE: cannot be read (No such file or directory)" when it cannot be used,
// and a recording without samples refused too.
Parsed<WholeRecording> read_whole_recording(const std::string &path);

} // namespace recording
