// A recording as a gnuplot script: one picture with a shared time axis,
// the inputs and the relays as step-drawn lanes in bands of their own, the
// channels as traces with their limit bands shaded and the samples outside
// them marked.  The script carries its data inline, so that gnuplot reads
// nothing but its standard input and writes nothing but the picture.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/common/bench/bench_file.h"
#include "tools/common/recording/lanes.h"
#include "tools/common/recording/whole.h"

namespace tovrik_io
{

enum class PictureKind { svg, png };

struct PlotRequest {
    std::string output; // the picture's path
    PictureKind kind = PictureKind::svg;
    std::string title; // the recording's name, as shown on top
    std::array<bench::Limits, ANALOG_CHANNELS> limits{};
};

std::string plot_script(const recording::WholeRecording &whole,
                        const std::vector<recording::Lane> &lanes, const PlotRequest &request);

// A text as a gnuplot string between single quotes (a quote doubled).
std::string gnuplot_quoted(const std::string &text);

} // namespace tovrik_io
