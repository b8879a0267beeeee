/*
 * Picks the lines of a recording to show and gives each its texts and its level. Change is judged
 * against the first sample, in one pass over all samples, before any lane is built. Each lane
 * holds its own copy of the bench's name, so it does not depend on the recording afterwards.
 */
#include "tools/common/recording/lanes.h"

namespace recording
{
namespace
{

const char *kind_word(LaneKind kind)
{
    switch (kind) {
    case LaneKind::input:
        return "in";
    case LaneKind::relay:
        return "relay";
    case LaneKind::channel:
        break;
    }
    return "ch";
}

} // namespace

std::vector<Lane> chosen_lanes(const WholeRecording &whole, bool all)
{
    // Needs at least one sample, as front() of an empty vector is undefined; read_whole_recording
    // refuses a recording without any.
    const Sample &first = whole.samples.front();
    std::uint32_t inputs_changed = 0;
    std::uint32_t relays_changed = 0;
    std::array<bool, RECORDING_CHANNELS> channel_changed{};
    for (const Sample &sample : whole.samples) {
        // XOR leaves the bits that differ from the first sample and OR keeps them, so a line that
        // changes and returns still counts: 0x5, 0x7, 0x5 gives 0x2, input 1.
        inputs_changed |= sample.inputs ^ first.inputs;
        relays_changed |= sample.relays ^ first.relays;
        for (std::size_t channel = 0; channel < RECORDING_CHANNELS; ++channel) {
            // Raw counts are compared, not volts, so a single count's difference is enough.
            channel_changed[channel] =
                channel_changed[channel] || sample.counts[channel] != first.counts[channel];
        }
    }
    std::vector<Lane> lanes;
    for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
        if (all || (inputs_changed >> input & 1u)) {
            lanes.push_back({LaneKind::input, input, whole.names.inputs[input]});
        }
    }
    for (unsigned relay = 0; relay < RELAY_COUNT; ++relay) {
        if (all || (relays_changed >> relay & 1u)) {
            lanes.push_back({LaneKind::relay, relay, whole.names.relays[relay]});
        }
    }
    for (unsigned channel = 0; channel < RECORDING_CHANNELS; ++channel) {
        if (all || channel_changed[channel]) {
            lanes.push_back({LaneKind::channel, channel, whole.names.channels[channel]});
        }
    }
    return lanes;
}

std::string lane_label(const Lane &lane)
{
    return std::string(kind_word(lane.kind)) + " " + std::to_string(lane.number) +
           (lane.name.empty() ? "" : " " + lane.name);
}

std::string lane_word(const Lane &lane)
{
    // Names hold no space, so the underscore keeps the result one word.
    return std::string(kind_word(lane.kind)) + std::to_string(lane.number) +
           (lane.name.empty() ? "" : "_" + lane.name);
}

bool lane_level(const Lane &lane, const Sample &sample)
{
    // Not for channel lanes: any kind but input is looked up in the relays word.
    const std::uint32_t bits = lane.kind == LaneKind::input ? sample.inputs : sample.relays;
    return (bits >> lane.number & 1u) != 0;
}

} // namespace recording
