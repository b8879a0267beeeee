/*
 * Shows or sets a single digital input of the simulated board. add_input() works out whether a
 * level was given and passes it as an optional; run_input() reads the board when it is empty and
 * otherwise parses the level and writes it.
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
#include "status_format.h"
#include "tools/common/tool_text.h"
#include "trace_listing.h"
#include "value_parse.h"
#include "watch_view.h"

namespace tovrik_sim
{

namespace
{

int run_input(const std::string &number, const std::optional<std::string> &level)
{
    const auto input = parse_input_number(number);
    if (!parsed(input)) {
        return EXIT_BAD_INPUT;
    }
    if (!level) {
        sim::SimBoard board;
        if (!open_board(board, sim::OpenMode::create)) {
            return EXIT_STATE_FILE;
        }
        // Shifts the wanted input down to bit 0 and masks off the rest: with inputs 0x20, input 5
        // prints 1 and input 4 prints 0.
        std::printf("input %d is %d\n", *input, (board.snapshot().inputs >> *input) & 1u);
        return EXIT_OK;
    }
    // Parsed ahead of opening the board, so a mistyped level changes nothing.
    const auto on = parse_level(*level);
    if (!parsed(on)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    if (const sim::SimStatus status = board.set_input(static_cast<unsigned>(*input), *on);
        !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    // Whatever word was typed, the answer is a digit: `high` is confirmed as 1.
    std::printf("input %d set to %d\n", *input, *on ? 1 : 0);
    return EXIT_OK;
}

} // namespace

Command add_input(CLI::App &tool)
{
    struct Args {
        std::string number, level;
        // Points at the option inside the CLI11 tool, which owns it, so it is valid only as long
        // as the tool is.
        const CLI::Option *level_given = nullptr;
    };
    auto args = std::make_shared<Args>();
    const std::string inputs_range = first_to_last(DIGITAL_INPUTS);
    CLI::App *line = tool.add_subcommand("input", "show digital input N (" + inputs_range +
                                                      "), or set it to LEVEL");
    line->add_option("N", args->number, "input number " + inputs_range)->required();
    args->level_given = line->add_option("LEVEL", args->level, "0 or 1, off or on, low or high");
    return {line, [args] {
                // The option's count, not the string, decides between showing and setting: a LEVEL
                // given as an empty string still goes to parse_level() rather than being taken for
                // a query.
                return run_input(args->number, args->level_given->count() > 0
                                                   ? std::optional<std::string>(args->level)
                                                   : std::nullopt);
            }};
}

} // namespace tovrik_sim
