/*
 * Chooses which failure the simulated board shows. The word is turned into a sim::Fault first, and
 * only a known one opens the board and is stored there.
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

int run_fault(const std::string &fault)
{
    sim::Fault chosen = sim::Fault::none;
    // `none` takes the same path as the others, so clearing a fault is just setting this value.
    if (!sim::parse_fault(fault, &chosen)) {
        report("fault " + tools_common::quoted(fault) + " is not one of none, no-board, adc-stuck");
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    board.set_fault(chosen);
    // Prints the name of the parsed fault, not the word typed.
    std::printf("fault set to %s\n", sim::fault_name(chosen));
    return EXIT_OK;
}

} // namespace

Command add_fault(CLI::App &tool)
{
    // Shared with the action, because parsing fills the string after this function has returned.
    auto fault = std::make_shared<std::string>();
    CLI::App *line =
        tool.add_subcommand("fault", "make the board fail: none, no-board or adc-stuck");
    line->add_option("FAULT", *fault,
                     "none, no-board (nothing answers) or adc-stuck (the\n"
                     "converter never finishes)")
        ->required();
    return {line, [fault] { return run_fault(*fault); }};
}

} // namespace tovrik_sim
