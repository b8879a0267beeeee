// The lanes a look at a recording shows (the plot, the VCD export): the
// inputs, relays and channels that changed during it, or all of them when
// asked, each with the label it is shown by ("in 3 uut_ready").
#pragma once

#include <string>
#include <vector>

#include "tools/common/recording/whole.h"

namespace recording
{

enum class LaneKind { input, relay, channel };

struct Lane {
    LaneKind kind;
    unsigned number;
    std::string name; // the bench's name, "" for none
};

// Inputs first, then relays, then channels, each in number order.
std::vector<Lane> chosen_lanes(const WholeRecording &whole, bool all);

// "in 3 uut_ready", "relay 5", "ch 4 vsupply": a lane as a plot labels it.
std::string lane_label(const Lane &lane);

// "in3_uut_ready", "relay5", "ch4_vsupply": a lane as one word.
std::string lane_word(const Lane &lane);

// The lane's level in a sample (inputs and relays).
bool lane_level(const Lane &lane, const Sample &sample);

} // namespace recording
