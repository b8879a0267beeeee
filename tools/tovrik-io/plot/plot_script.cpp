/*
 * Builds the text of a gnuplot script from a recording; nothing is run or written to disk here.
 * plot_script sorts the lanes by kind, gives each kind present a band of pixels, and then writes
 * the settings, the data blocks and one plot per band inside a multiplot. The bands are laid out
 * first because the picture's height follows from them. A data block and the band that draws it
 * must get the same lane list, since lane i is column i + 2 in both. The recording needs at least
 * one sample, as times count from the first.
 */
#include "plot/plot_script.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/common/number_text.h"
#include "tools/common/recording/format.h"

namespace tovrik_io
{
namespace
{

using recording::Lane;
using recording::LaneKind;

// Pixels: every lane one row; the channels' band its own height.
constexpr int WIDTH = 1100;
constexpr int LANE_ROW = 24;
constexpr int BAND_PADDING = 36;
constexpr int CHANNEL_BAND = 340;
constexpr int TOP = 50;
constexpr int BOTTOM = 60;
constexpr const char *INPUT_COLOUR = "#1f5fa8";
constexpr const char *RELAY_COLOUR = "#b8860b";
constexpr const char *BREACH_COLOUR = "#d62728";
constexpr const char *TRACE_COLOURS[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b",
                                         "#e377c2", "#17becf", "#7f7f7f", "#bcbd22",
                                         "#ff7f0e", "#393b79", "#637939"};

// Six decimals keep whole microseconds: 1500000 ns becomes "0.001500".
std::string seconds(std::int64_t ns)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(ns) / 1e9);
    return text;
}

std::vector<Lane> of_kind(const std::vector<Lane> &lanes, LaneKind kind)
{
    std::vector<Lane> chosen;
    for (const Lane &lane : lanes) {
        if (lane.kind == kind) {
            chosen.push_back(lane);
        }
    }
    return chosen;
}

// The value a channel's trace shows: degC where its limits are in degC.
double trace_value(const recording::Sample &sample, unsigned channel, const bench::Limits &limits)
{
    // A sample has one temperature but a voltage per channel, so the channel number matters only
    // for volts. An invalid temperature becomes NaN rather than a false reading.
    if (limits.celsius) {
        return recording::celsius_valid(sample.celsius) ? sample.celsius
                                                        : std::numeric_limits<double>::quiet_NaN();
    }
    return sample.volts[channel];
}

// The spelling has to match the 'NaN' that plot_script names as the missing value in its settings.
std::string number(double value)
{
    return std::isnan(value) ? "NaN" : tools_common::fixed(value, 3);
}

struct Band {
    int top;    // pixels from the top
    int height; // pixels
};

std::string margins(const Band &band, int total)
{
    // gnuplot measures the screen from 0 at the bottom to 1 at the top, while bands count pixels
    // from the top, hence the subtraction. With one input lane alone the band is 60 pixels high at
    // 50 in a picture of 178, so its margins are 0.71910 and 0.38202.
    const auto at = [total](int pixels) {
        char text[32];
        std::snprintf(text, sizeof text, "%.5f", 1.0 - static_cast<double>(pixels) / total);
        return std::string(text);
    };
    return "set tmargin at screen " + at(band.top) + "\nset bmargin at screen " +
           at(band.top + band.height) + "\n";
}

// A band of step-drawn lanes, the first at the top.
std::string digital_band(const std::vector<Lane> &lanes, const char *data, const char *colour,
                         const char *what, bool shows_time)
{
    const std::size_t n = lanes.size();
    // Lanes are stacked one unit apart with lane 0 highest. With three lanes the first lies at 2
    // when low and 2.8 when high, and its label sits halfway at 2.4; the last lies at 0 and 0.8.
    // digital_data writes levels on this same scale, so the two must change together.
    std::string text = "set yrange [-0.4:" + std::to_string(n) + ".0]\nset ytics (";
    for (std::size_t i = 0; i < n; ++i) {
        text += std::string(i ? ", " : "") + gnuplot_quoted(recording::lane_label(lanes[i])) + " " +
                std::to_string(n - 1 - i) + ".4";
    }
    // Bands share one time axis, so just the lowest one shows its numbers and title.
    text += ") nomirror\nset grid xtics\nset ylabel " + gnuplot_quoted(what) + "\n" +
            (shows_time ? "set format x '%g'\nset xlabel 'seconds from the first sample'\n"
                        : "set format x ''\nunset xlabel\n") +
            "plot ";
    // Column 1 is the time. Steps hold each level until the next sample instead of sloping towards
    // it.
    for (std::size_t i = 0; i < n; ++i) {
        text += std::string(i ? ", \\\n     " : "") + data + " using 1:" + std::to_string(i + 2) +
                " with steps lw 2 lc rgb '" + colour + "' notitle";
    }
    return text + "\n";
}

// One row per sample: the time since the first sample, then a height for each lane in list order.
// The block ends at the EOD line, which no row of numbers can be mistaken for.
std::string digital_data(const recording::WholeRecording &whole, const std::vector<Lane> &lanes,
                         const char *name)
{
    std::string text = std::string(name) + " << EOD\n";
    const std::int64_t start = whole.samples.front().time_ns;
    for (const recording::Sample &sample : whole.samples) {
        text += seconds(sample.time_ns - start);
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            const double base = static_cast<double>(lanes.size() - 1 - i);
            text += recording::lane_level(lanes[i], sample) ? " " + number(base + 0.8)
                                                            : " " + number(base);
        }
        text += "\n";
    }
    return text + "EOD\n";
}

// The rows are laid out as in digital_data but carry measured values. lane.number indexes both the
// limits and the volts, so it must be below ANALOG_CHANNELS.
std::string channel_data(const recording::WholeRecording &whole, const std::vector<Lane> &lanes,
                         const PlotRequest &request)
{
    std::string text = "$channels << EOD\n";
    const std::int64_t start = whole.samples.front().time_ns;
    for (const recording::Sample &sample : whole.samples) {
        text += seconds(sample.time_ns - start);
        for (const Lane &lane : lanes) {
            text += " " + number(trace_value(sample, lane.number, request.limits[lane.number]));
        }
        text += "\n";
    }
    return text + "EOD\n";
}

std::string channel_band(const std::vector<Lane> &lanes, const PlotRequest &request)
{
    // The degC axis on the right is set up only if a drawn channel has its limits in degC; the
    // other channels use the volts axis on the left.
    bool any_celsius = false;
    for (const Lane &lane : lanes) {
        any_celsius = any_celsius || request.limits[lane.number].celsius;
    }
    std::string text = "set autoscale y\nset ytics auto nomirror\nset ylabel 'volts'\n" +
                       std::string(any_celsius ? "set y2tics auto\nset y2label 'degC'\n" : "") +
                       "set grid xtics ytics\nset format x '%g'\n"
                       "set xlabel 'seconds from the first sample'\n"
                       "set key outside right top vertical noenhanced\nplot ";
    // Kept apart so that they can be joined in drawing order: gnuplot paints later plots over
    // earlier ones, so traces cover the shading and breach points cover the traces.
    std::string shades;
    std::string traces;
    std::string breaches;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const bench::Limits &limits = request.limits[lanes[i].number];
        // The first lane is $2, because $1 is the time.
        const std::string column = "$" + std::to_string(i + 2);
        // The colour goes by channel number, not by place in the list, so a channel keeps its
        // colour whichever lanes are drawn. After the eleven colours they repeat: channel 11 would
        // look like channel 0.
        const std::string colour = TRACE_COLOURS[lanes[i].number % std::size(TRACE_COLOURS)];
        const std::string axes = limits.celsius ? " axes x1y2" : " axes x1y1";
        const std::string label = recording::lane_label(lanes[i]);
        // With both limits the area between them is shaded; with one there is nothing to close the
        // area, so a dashed line marks it.
        if (limits.low && limits.high) {
            shades += "$channels using 1:(" + number(*limits.low) + "):(" + number(*limits.high) +
                      ")" + axes +
                      " with filledcurves fs transparent solid 0.15 noborder lc rgb '" + colour +
                      "' title " + gnuplot_quoted(label + " limits") + ", \\\n     ";
        } else {
            for (const auto &limit : {limits.low, limits.high}) {
                if (limit) {
                    shades += "$channels using 1:(" + number(*limit) + ")" + axes +
                              " with lines dt 2 lc rgb '" + colour + "' title " +
                              gnuplot_quoted(label + " limit") + ", \\\n     ";
                }
            }
        }
        traces += "$channels using 1:" + std::to_string(i + 2) + axes +
                  " with lines lw 2 lc rgb '" + colour + "' title " + gnuplot_quoted(label) +
                  ", \\\n     ";
        if (limits.any()) {
            // The comparison is strict, so a value exactly on a limit counts as inside. With
            // limits 1 and 4 on the first lane the test reads "$2 < 1.000 || $2 > 4.000"; samples
            // that pass neither half plot as NaN and get no point.
            std::string outside;
            if (limits.low) {
                outside += column + " < " + number(*limits.low);
            }
            if (limits.high) {
                outside += (outside.empty() ? "" : " || ") + column + " > " + number(*limits.high);
            }
            breaches += "$channels using 1:((" + outside + ") ? " + column + " : NaN)" + axes +
                        " with points pt 7 ps 0.7 lc rgb '" + BREACH_COLOUR + "' title " +
                        gnuplot_quoted(label + " outside its limits") + ", \\\n     ";
        }
    }
    std::string all = shades + traces + breaches;
    // Every piece ends in this nine-character separator, and gnuplot would expect another plot
    // after the last one. Each lane adds a trace, so there is something to cut as long as the list
    // is not empty.
    all.resize(all.size() - 9); // the last ", \\\n     "
    return text + all + "\nunset y2tics\nunset y2label\n";
}

} // namespace

std::string gnuplot_quoted(const std::string &text)
{
    // Inside single quotes gnuplot takes a backslash literally, so the quote is the one character
    // to treat: it's becomes 'it''s'.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string plot_script(const recording::WholeRecording &whole,
                        const std::vector<recording::Lane> &lanes, const PlotRequest &request)
{
    const std::vector<Lane> inputs = of_kind(lanes, LaneKind::input);
    const std::vector<Lane> relays = of_kind(lanes, LaneKind::relay);
    const std::vector<Lane> channels = of_kind(lanes, LaneKind::channel);
    std::vector<std::pair<Band, int>> bands; // the band, and which: 0 inputs, 1 relays, 2 channels
    int at = TOP;
    // Each band starts where the one before ended, plus a gap of 8 pixels after inputs and relays.
    // Two inputs, one relay and any channels give bands at 50, 142 and 210, and a total height of
    // 610.
    const auto add = [&](int height, int which) {
        bands.push_back({{at, height}, which});
        at += height + (which == 2 ? 0 : 8);
    };
    if (!inputs.empty()) {
        add(BAND_PADDING + LANE_ROW * static_cast<int>(inputs.size()), 0);
    }
    if (!relays.empty()) {
        add(BAND_PADDING + LANE_ROW * static_cast<int>(relays.size()), 1);
    }
    if (!channels.empty()) {
        add(CHANNEL_BAND, 2);
    }
    const int total = at + BOTTOM;
    // A single sample has no span, and an axis from 0 to 0 has no width, so 1000000 ns (0.001 s)
    // stands in below.
    const std::int64_t span = whole.samples.back().time_ns - whole.samples.front().time_ns;

    std::string script =
        std::string(request.kind == PictureKind::svg ? "set terminal svg size "
                                                     : "set terminal pngcairo size ") +
        std::to_string(WIDTH) + "," + std::to_string(total) +
        " noenhanced font 'sans,10' background rgb 'white'\n" + "set output " +
        gnuplot_quoted(request.output) + "\n" +
        "set lmargin at screen 0.17\nset rmargin at screen 0.74\n" +
        "set xrange [0:" + seconds(span > 0 ? span : 1000000) + "]\n" +
        "set datafile missing 'NaN'\nunset key\n";
    // The data blocks must be defined before the plots that name them, and they stay usable for
    // each plot in the multiplot.
    if (!inputs.empty()) {
        script += digital_data(whole, inputs, "$inputs");
    }
    if (!relays.empty()) {
        script += digital_data(whole, relays, "$relays");
    }
    if (!channels.empty()) {
        script += channel_data(whole, channels, request);
    }
    script += "set multiplot title " + gnuplot_quoted(request.title) + "\n";
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // Bands were added from top to bottom, so the last one is the lowest and carries the time
        // axis.
        const bool last = i + 1 == bands.size();
        script += margins(bands[i].first, total);
        switch (bands[i].second) {
        case 0:
            script += digital_band(inputs, "$inputs", INPUT_COLOUR, "inputs", last);
            break;
        case 1:
            script += digital_band(relays, "$relays", RELAY_COLOUR, "relays", last);
            break;
        default:
            script += channel_band(channels, request);
            break;
        }
    }
    if (bands.empty()) {
        // Nothing changed and nothing asked: an empty axis says so.
        script += "set label 'nothing changed (--all draws every line)' at graph 0.5,0.5 center\n"
                  "set yrange [0:1]\nunset ytics\nplot NaN notitle\n";
    }
    return script + "unset multiplot\n";
}

} // namespace tovrik_io
