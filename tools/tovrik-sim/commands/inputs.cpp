/*
 * Sets all digital inputs of the simulated board from one hex word. run_inputs() parses the word,
 * opens the board, stores it in a single call and prints it back as hex and as a row of bits.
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

int run_inputs(const std::string &mask)
{
    const auto bits = parse_input_mask(mask);
    if (!parsed(bits)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    // Replaces the whole word rather than adding to it: 0x00000001 turns input 0 on and every
    // other input off.
    board.set_inputs(*bits);
    std::printf("inputs set to 0x%08X (31..0 %s)\n", *bits, bit_row(*bits, DIGITAL_INPUTS).c_str());
    return EXIT_OK;
}

} // namespace

Command add_inputs(CLI::App &tool)
{
    // Outlives this function through the action's copy, as the option writes into it during
    // parsing.
    auto mask = std::make_shared<std::string>();
    CLI::App *line = tool.add_subcommand("inputs", "set all " + std::to_string(DIGITAL_INPUTS) +
                                                       " inputs at once");
    line->add_option("HEX", *mask, "hex word, bit n = input n (0x00000001: only input 0)")
        ->required();
    return {line, [mask] { return run_inputs(*mask); }};
}

} // namespace tovrik_sim
