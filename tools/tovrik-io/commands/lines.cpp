// lines: every line of the board with its number, its name in the bench
// file, its kind and its state, and a channel's limits, one a line.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "board_sample.h"
#include "board_session.h"
#include "commands/commands.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/bench/limit_check.h"
#include "tools/common/json_value.h"
#include "tools/common/number_text.h"

namespace tovrik_io
{
namespace
{

struct LinesArgs {
    bool json = false;
};

// One line as the table shows it.
struct Row {
    // Only the pointer is kept, so it must point to text that outlives the row; run_lines passes
    // string literals.
    const char *kind;
    unsigned number;
    // Empty when the bench file gives no name; the table then shows "-" and the JSON null.
    std::string name;
    std::string state;
    // Filled only for a channel that has limits.
    std::string limits;
};

// The rows under a header, each column as wide as its widest entry:
// "input     3  uut_ready  1".
std::string table(const std::vector<Row> &rows)
{
    // The widths start at the lengths of the headings "name" and "state", so the headings fit even
    // when every entry is shorter.
    std::size_t name_width = 4;
    std::size_t state_width = 5;
    for (const Row &row : rows) {
        // An empty name counts as one character, for the "-" printed in its place.
        name_width = std::max(name_width, row.name.empty() ? 1 : row.name.size());
        state_width = std::max(state_width, row.state.size());
    }
    // Fills text up to width and adds two blanks: "relay" with width 7 gets four. The text must
    // not be longer than width, because the subtraction is unsigned and would wrap to a huge
    // length. The widths found above ensure this for names and states, and 7 is the length of
    // "channel", the longest kind.
    const auto pad = [](std::string text, std::size_t width) {
        return text + std::string(width - text.size() + 2, ' ');
    };
    std::string text = pad("kind", 7) + "line  " + pad("name", name_width) +
                       pad("state", state_width) + "limits\n";
    for (const Row &row : rows) {
        char number[8];
        // Four places and two blanks match the heading "line  ", so 31 becomes "  31  ". The
        // buffer holds numbers of up to four digits in full.
        std::snprintf(number, sizeof number, "%4u  ", row.number);
        std::string line = pad(row.kind, 7) + number +
                           pad(row.name.empty() ? "-" : row.name, name_width) +
                           pad(row.state, state_width) + row.limits;
        // Removes the blanks that padding leaves at the end of a row without limits.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

// Walks the inputs, relays and channels in that order and builds the JSON list and the table rows
// side by side; the choice between them is made only at the end.
int run_lines(const LinesArgs &args)
{
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    // The whole board is sampled by this one call and each line below is taken from it, so the
    // loops do not go back to the board.
    const BoardSample sample = read_sample();
    const bench::BenchFile &file = bench::current();
    using tools_common::Json;
    Json list = Json::array();
    std::vector<Row> rows;
    // Every object has the same keys: what a kind lacks is null.
    const auto entry = [](const char *kind, unsigned number, const std::string &name) {
        return Json{
            {"kind", kind},    {"line", number},  {"name", name.empty() ? Json() : Json(name)},
            {"level", Json()}, {"count", Json()}, {"volts", Json()},
            {"degC", Json()},  {"min", Json()},   {"max", Json()},
            {"unit", Json()}};
    };
    for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
        // The shift binds tighter than the mask, so this picks one bit: inputs of 6 with input 1
        // gives 3, and then 1.
        const unsigned level = sample.inputs >> input & 1u;
        Json line = entry("input", input, file.input_names[input]);
        line["level"] = level;
        list.push_back(line);
        rows.push_back({"input", input, file.input_names[input], std::to_string(level), ""});
    }
    for (unsigned relay = 0; relay < RELAY_COUNT; ++relay) {
        const unsigned level = sample.relays >> relay & 1u;
        Json line = entry("relay", relay, file.relay_names[relay]);
        line["level"] = level;
        list.push_back(line);
        // The table says on or off where the JSON has the level as 1 or 0.
        rows.push_back({"relay", relay, file.relay_names[relay], level ? "on" : "off", ""});
    }
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        const bench::Limits &limits = file.limits[channel];
        const double volts = sample.volts[channel];
        // The thermistor is on the last channel, and sample.celsius belongs to that channel only.
        const bool thermistor = channel == ANALOG_CHANNELS - 1;
        Json line = entry("channel", channel, file.channel_names[channel]);
        line["count"] = static_cast<std::int16_t>(sample.counts[channel]);
        line["volts"] = tools_common::json_rounded(volts, 3);
        // Outside the thermistor's table degC keeps the null that entry gave it, while the table
        // row says outside-table.
        if (thermistor && celsius_valid(sample.celsius)) {
            line["degC"] = tools_common::json_rounded(sample.celsius, 2);
        }
        // A channel without limits keeps null for min, max and unit. With a limit on one side
        // only, the other side stays null but the unit is set.
        if (limits.any()) {
            const auto limit = [](const std::optional<double> &value) {
                return value ? tools_common::json_rounded(*value, 3) : Json();
            };
            line["min"] = limit(limits.low);
            line["max"] = limit(limits.high);
            line["unit"] = limits.celsius ? "degC" : "V";
        }
        list.push_back(line);
        // Volts are shown for each channel, and the thermistor adds its temperature: 1.25 V at 30
        // degrees reads "1.250 V 30.00 degC".
        std::string state = tools_common::fixed(volts, 3) + " V";
        if (thermistor) {
            state += celsius_valid(sample.celsius)
                         ? " " + tools_common::fixed(sample.celsius, 2) + " degC"
                         : " outside-table";
        }
        rows.push_back({"channel", channel, file.channel_names[channel], state,
                        limits.any() ? bench::range_of(limits) : ""});
    }
    return print(args.json ? tools_common::json_line(list) : table(rows));
}

} // namespace

Command add_lines(CLI::App &tool)
{
    // The lambda shares ownership of the arguments, so the flag the parser stores is still there
    // when the command runs.
    auto args = std::make_shared<LinesArgs>();
    CLI::App *line =
        tool.add_subcommand("lines", "every input, relay and channel: number, name, kind, state\n"
                                     "and (channels) the bench file's limits, one a line");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_lines(*args); }};
}

} // namespace tovrik_io
