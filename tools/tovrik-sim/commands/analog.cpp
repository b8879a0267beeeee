/*
 * Sets one converter channel of the simulated board from the command line. add_analog() declares
 * the words and returns the action; run_analog() then parses both words, opens the board, stores
 * the count and prints what was stored.
 */
#include "commands/commands.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "board_units.h"
#include "commands/support.h"
#include "os/output_check.h"
#include "sim/sim_control.h"
#include "sim/temperature_inverse.h"
#include "status_format.h"
#include "tools/common/tool_text.h"
#include "trace_listing.h"
#include "value_parse.h"
#include "watch_view.h"

namespace tovrik_sim
{

using sim::shown_celsius;

namespace
{

int run_analog(const std::string &channel, const std::string &value)
{
    const auto ch = parse_channel(channel);
    if (!parsed(ch)) {
        return EXIT_BAD_INPUT;
    }
    // Parsed before the board is opened, so a bad value leaves the state file alone.
    const auto word = parse_analog_value(value);
    if (!parsed(word)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    // The board can still refuse the channel or count; its own message is then passed on and the
    // status is that of a bad word.
    if (const sim::SimStatus status = board.set_count(static_cast<unsigned>(*ch), *word);
        !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    // The word is printed as a signed count, so an entry of 0xFFFF is confirmed as -1.
    std::printf("channel %d set to count %d (%s)", *ch, signed_count(*word),
                volts_text(*word).c_str());
    if (*ch == THERMISTOR_CHANNEL) {
        std::printf(", which shows %.2f degC", shown_celsius(signed_count(*word)));
    }
    std::printf("\n");
    return EXIT_OK;
}

} // namespace

Command add_analog(CLI::App &tool)
{
    struct Args {
        std::string channel, value;
    };
    // CLI11 fills these strings while parsing, after this function has returned. The action holds
    // a share of them, which keeps the options' targets alive.
    auto args = std::make_shared<Args>();
    const std::string channels_range = first_to_last(ANALOG_CHANNELS);
    CLI::App *line = tool.add_subcommand("analog", "set the converter result of channel CH (" +
                                                       channels_range + ")");
    line->add_option("CH", args->channel, "channel " + channels_range)->required();
    line->add_option("VALUE", args->value,
                     "a count -32768..32767, a word 0x0000..0xFFFF, or volts\n"
                     "with a V suffix (2.5V); " +
                         std::to_string(COUNTS_PER_VOLT) + " counts per volt")
        ->required();
    return {line, [args] { return run_analog(args->channel, args->value); }};
}

} // namespace tovrik_sim
