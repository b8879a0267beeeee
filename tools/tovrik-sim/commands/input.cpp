#include "commands/commands.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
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

int command_input(const std::string &number, const std::optional<std::string> &level)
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
        std::printf("input %d is %d\n", *input, (board.snapshot().inputs >> *input) & 1u);
        return EXIT_OK;
    }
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
    std::printf("input %d set to %d\n", *input, *on ? 1 : 0);
    return EXIT_OK;
}

} // namespace tovrik_sim
