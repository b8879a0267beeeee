/*
 * Sets the thermistor channel so that the board shows a wanted temperature. The text is parsed to
 * degrees, the degrees are turned into the nearest converter count, and that count is written to
 * the board. Both checks of the argument come before the board is opened, so a bad one neither
 * opens nor creates a state file.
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

using sim::count_for_celsius;

namespace
{

int run_temp(const std::string &degc)
{
    const auto celsius = parse_celsius(degc);
    if (!parsed(celsius)) {
        return EXIT_BAD_INPUT;
    }
    const auto nearest = count_for_celsius(*celsius);
    if (!nearest) {
        report("temperature " + degc +
               " degC is outside the range the conversion covers (above -40 up to 125)");
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    // The channel takes a 16-bit word, so the count is passed on as its bit pattern; volts_text
    // reads the word back as signed.
    const auto word = static_cast<std::uint16_t>(nearest->count);
    if (const sim::SimStatus status = board.set_count(THERMISTOR_CHANNEL, word); !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    // The last value is the temperature this count gives, which can differ a little from the one
    // asked for because counts are whole steps.
    std::printf("channel %d set to count %d (%s), which shows %.2f degC\n", THERMISTOR_CHANNEL,
                nearest->count, volts_text(word).c_str(), nearest->shows);
    return EXIT_OK;
}

} // namespace

Command add_temp(CLI::App &tool)
{
    auto degc = std::make_shared<std::string>();
    CLI::App *line =
        tool.add_subcommand("temp", "set channel " + std::to_string(THERMISTOR_CHANNEL) +
                                        " (thermistor) to show DEGC most nearly");
    line->add_option("DEGC", *degc, "degC above -40 up to 125, with or without C or degC")
        ->required();
    return {line, [degc] { return run_temp(*degc); }};
}

} // namespace tovrik_sim
