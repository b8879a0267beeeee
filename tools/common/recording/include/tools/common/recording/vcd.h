// A recording as a Value Change Dump (IEEE 1364), for logic analyser
// viewers: each input and relay lane a 1-bit wire, each channel a real in
// volts, under the scopes inputs, relays and channels; time in milliseconds
// (a recording's times are) from the first sample, a value written only
// when it changes.
#pragma once

#include <string>
#include <vector>

#include "tools/common/recording/lanes.h"
#include "tools/common/recording/whole.h"

namespace recording
{

// `program` names what wrote it ("tovrik-io 1.2.0").
std::string vcd_text(const WholeRecording &whole, const std::vector<Lane> &lanes,
                     const std::string &program);

} // namespace recording
