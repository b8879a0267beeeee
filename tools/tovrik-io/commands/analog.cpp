// analog and temp: the converter's channels, scaled as the console shows them.
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "arguments.h"
#include "board/board_facts.h"
#include "board_sample.h"
#include "board_session.h"
#include "commands/commands.h"
#include "sample_format.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/json_value.h"

namespace tovrik_io
{
namespace
{

// add_analog makes the two flags exclude each other, so run_analog may test them one after the
// other and need not handle both being set.
struct AnalogArgs {
    std::vector<std::string> channels;
    bool counts_only = false;
    bool volts_only = false;
    bool json = false;
};

// Checks the words, then reads each channel once and gathers the whole answer in one string or one
// JSON array. It is printed after the loop, so nothing appears until the last channel has been
// read.
int run_analog(const AnalogArgs &args)
{
    // The highest number accepted is one below the channel count. The result is looked at only
    // after the test for an empty list, so a call without channels gets the message that names the
    // range, whatever the parse made of it.
    const auto channels = parse_numbers(args.channels, "channel", ANALOG_CHANNELS - 1);
    if (args.channels.empty()) {
        return bad_input("analog needs the numbers of the channels to read, 0..10");
    }
    if (!channels) {
        return bad_input(channels.error);
    }
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    std::string text;
    tools_common::Json list = tools_common::Json::array();
    for (const std::uint16_t channel : *channels) {
        const std::uint16_t word = read_count(channel);
        // The word is shown as a signed 16-bit number: 0x0800 gives 2048, and 0xFFFF gives -1
        // rather than 65535.
        const std::string count = std::to_string(static_cast<std::int16_t>(word));
        // Volts come from the word already read, not from a second read, so the count and the
        // volts of a line belong to the same conversion.
        const double volts = tovrik_volts(word);
        if (args.json) {
            tools_common::Json entry = {
                {"channel", channel},
                {"name", bench::name_json(bench::LineKind::channel, channel)}};
            // Each flag drops the other value's key: --volts leaves out "count", --counts leaves
            // out "volts". With neither flag the entry has both.
            if (!args.volts_only) {
                entry["count"] = static_cast<std::int16_t>(word);
            }
            if (!args.counts_only) {
                entry["volts"] = tools_common::json_rounded(volts, 3);
            }
            list.push_back(entry);
        } else if (args.counts_only) {
            text += count + "\n";
        } else if (args.volts_only) {
            text += fixed(volts, 3) + "\n";
        } else {
            text += count + " " + fixed(volts, 3) + "\n";
        }
    }
    return print(args.json ? tools_common::json_line(list) : text);
}

struct TempArgs {
    bool json = false;
};

// The word for a count outside the thermistor's table.
constexpr const char *OUTSIDE_TABLE = "outside-table";

// Reads the thermistor channel once and derives volts and degrees from that one word. A count
// outside the table is an answer, not a failure: the exit status is still the one print gives.
int run_temp(const TempArgs &args)
{
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    const std::uint16_t word = read_count(THERMISTOR_CHANNEL);
    const double celsius = tovrik_celsius(word);
    // Must be asked before celsius is shown as a number. When false, the JSON has null for degC
    // but keeps count and volts, and the text is the word outside-table alone.
    const bool valid = celsius_valid(celsius);
    if (args.json) {
        return print(tools_common::json_line(
            {{"count", static_cast<std::int16_t>(word)},
             {"volts", tools_common::json_rounded(tovrik_volts(word), 3)},
             {"degC", valid ? tools_common::json_rounded(celsius, 2) : tools_common::Json()}}));
    }
    return print((valid ? fixed(celsius, 2) : OUTSIDE_TABLE) + std::string("\n"));
}

} // namespace

Command add_analog(CLI::App &tool)
{
    // The parser fills these fields after this function has returned, so they live on the heap.
    // The run lambda holds a copy of the pointer and keeps them alive until the command runs.
    auto args = std::make_shared<AnalogArgs>();
    CLI::App *line = tool.add_subcommand(
        "analog", "count and volts of each channel CH (0..10), one a line:\n2048 2.501");
    line->add_option("CH", args->channels, "channel numbers 0..10 or names")->type_name("");
    CLI::Option *counts = line->add_flag("--counts", args->counts_only, "the counts only");
    CLI::Option *volts = line->add_flag("--volts", args->volts_only, "the volts only");
    // CLI11 refuses a command line with both flags while parsing, before run_analog is called.
    counts->excludes(volts);
    add_json_flag(*line, args->json);
    return {line, [args] { return run_analog(*args); }};
}

Command add_temp(CLI::App &tool)
{
    auto args = std::make_shared<TempArgs>();
    CLI::App *line =
        tool.add_subcommand("temp", "channel 10 (the thermistor) in degC, or 'outside-table'\n"
                                    "when its count lies outside the thermistor's table");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_temp(*args); }};
}

} // namespace tovrik_io
