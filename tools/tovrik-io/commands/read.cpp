// read: one full sample of the board.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "board_sample.h"
#include "board_session.h"
#include "commands/commands.h"
#include "sample_format.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"

namespace tovrik_io
{
namespace
{

// Takes one sample of the board and prints it as a text table or as one JSON object. run_read
// opens the board, stamps the time and reads the sample once; both forms are built from that same
// pair and differ only in layout. Line names come from the current bench file, and a line without
// one is shown by number alone or left out of the named rows.
struct ReadArgs {
    bool json = false;
};

std::string sample_text(const std::string &time, const BoardSample &sample)
{
    const std::string on = bench::labelled_bits(bench::LineKind::relay, sample.relays, RELAY_COUNT);
    // Each hex digit holds four bits: 8 digits cover the 32 inputs and 5 cover the 20 relays.
    std::string text = "time    " + time + "\n" + "inputs  " + hex_word(sample.inputs, 8) + " " +
                       bit_row(sample.inputs, DIGITAL_INPUTS) + "\n" + "relays  " +
                       hex_word(sample.relays, 5) + " " + (on.empty() ? "none" : on) + "\n" +
                       "ch   count   volts\n";
    // Each named input on a line of its own, before the channels' table.
    std::string named;
    for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
        const std::string &name = bench::current().name_of(bench::LineKind::input, input);
        if (!name.empty()) {
            named += "input   " + std::to_string(input) + " " + name + " " +
                     std::to_string((sample.inputs >> input) & 1u) + "\n";
        }
    }
    // Searches for the table's heading as written above, so the two strings must change together:
    // if it were not found, insert would throw.
    text.insert(text.find("ch   count"), named);
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        char line[64];
        const auto at = static_cast<std::size_t>(channel);
        // The count is shown as a signed 16-bit number, so 0xFFFF prints as -1. The name is added
        // outside the fixed buffer, so its length is not bound by it.
        std::snprintf(line, sizeof line, "%2d  %6d  %6.3f", channel,
                      static_cast<int>(static_cast<std::int16_t>(sample.counts[at])),
                      sample.volts[at]);
        const std::string &name =
            bench::current().name_of(bench::LineKind::channel, static_cast<unsigned>(channel));
        text += line + (name.empty() ? "" : "  " + name) + "\n";
    }
    return text + "degC    " +
           (celsius_valid(sample.celsius) ? fixed(sample.celsius, 2) : "outside-table") + "\n";
}

int run_read(const ReadArgs &args)
{
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    // Stamped before the read, so the time printed is that of the sample's start.
    const std::string time = local_timestamp(std::chrono::system_clock::now());
    const BoardSample sample = read_sample();
    if (!args.json) {
        return print(sample_text(time, sample));
    }
    // The recording's object, with the run's names (null without a bench)
    // after its fields.
    std::string json = json_sample(time, sample);
    // Relies on the object's closing brace being the last character: {"a":1} becomes
    // {"a":1,"names":null}. A newline at its end would put the names outside the object, so that
    // is added only when printing.
    json.insert(json.size() - 1, ",\"names\":" + bench::names_json().dump());
    return print(json + "\n");
}

} // namespace

Command add_read(CLI::App &tool)
{
    auto args = std::make_shared<ReadArgs>();
    CLI::App *line = tool.add_subcommand(
        "read", "everything once: inputs, relays, each channel's count and\nvolts, degC");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_read(*args); }};
}

} // namespace tovrik_io
