/*
 * Writes a recording as a value change dump: first the declarations of the lanes, then a time mark
 * and the new values for each sample in which something changed. A lane's index gives its
 * identifier code in both parts, which ties the values to their declarations. The recording must
 * hold at least one sample, as the first sets time zero and the last sets the end mark;
 * read_whole_recording refuses an empty one.
 */
#include "tools/common/recording/vcd.h"

#include <cstdio>

#include "tools/common/number_text.h"

namespace recording
{
namespace
{

// One identifier code a lane, from the printable characters '!'..'~'
// (94 of them: more than the board has lines).
std::string code_of(std::size_t index)
{
    // Index 0 gives '!' and 93 gives '~'; a larger index leaves the printable range.
    return std::string(1, static_cast<char>('!' + index));
}

const char *scope_of(LaneKind kind)
{
    switch (kind) {
    case LaneKind::input:
        return "inputs";
    case LaneKind::relay:
        return "relays";
    case LaneKind::channel:
        break;
    }
    return "channels";
}

std::string value_change(const Lane &lane, const Sample &sample, const std::string &code)
{
    if (lane.kind == LaneKind::channel) {
        return "r" + tools_common::fixed(sample.volts[lane.number], 3) + " " + code + "\n";
    }
    return std::string(lane_level(lane, sample) ? "1" : "0") + code + "\n";
}

} // namespace

std::string vcd_text(const WholeRecording &whole, const std::vector<Lane> &lanes,
                     const std::string &program)
{
    std::string text =
        "$version " + program + " $end\n$timescale 1 ms $end\n$scope module tovrik $end\n";
    const char *open_scope = nullptr;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const char *scope = scope_of(lanes[i].kind);
        // A scope opens at each change of kind, so lanes of one kind that stand apart get a scope
        // each time.
        if (scope != open_scope) {
            text += std::string(open_scope ? "$upscope $end\n" : "") + "$scope module " + scope +
                    " $end\n";
            open_scope = scope;
        }
        text += lanes[i].kind == LaneKind::channel ? "$var real 64 " : "$var wire 1 ";
        text += code_of(i) + " " + lane_word(lanes[i]) + " $end\n";
    }
    text +=
        std::string(open_scope ? "$upscope $end\n" : "") + "$upscope $end\n$enddefinitions $end\n";
    const std::int64_t start = whole.samples.front().time_ns;
    std::vector<std::string> last(lanes.size());
    for (std::size_t s = 0; s < whole.samples.size(); ++s) {
        const Sample &sample = whole.samples[s];
        std::string changes;
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            std::string change = value_change(lanes[i], sample, code_of(i));
            // Compares the printed text, so volts that differ too little to show are no change.
            // The entries of last start empty, so the first sample writes every lane.
            if (change != last[i]) {
                changes += change;
                last[i] = std::move(change);
            }
        }
        if (s == 0) {
            text += "#0\n$dumpvars\n" + changes + "$end\n";
        } else if (!changes.empty()) {
            // Whole milliseconds since the first sample, cut off: 1500000 ns gives #1.
            text += "#" + std::to_string((sample.time_ns - start) / 1'000'000) + "\n" + changes;
        }
    }
    // The end of the recording, so that a viewer shows the last sample's span.
    text += "#" + std::to_string((whole.samples.back().time_ns - start) / 1'000'000 + 1) + "\n";
    return text;
}

} // namespace recording
