#include "tools/tovrik-sim/commands/commands.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/output_check.h"
#include "sim/sim_control.h"
#include "tools/common/tool_text.h"
#include "tools/tovrik-sim/board_units.h"
#include "tools/tovrik-sim/commands/support.h"
#include "tools/tovrik-sim/status_format.h"
#include "tools/tovrik-sim/temperature_inverse.h"
#include "tools/tovrik-sim/trace_listing.h"
#include "tools/tovrik-sim/value_parse.h"
#include "tools/tovrik-sim/watch_view.h"

namespace simtool
{

int command_reset(bool force)
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    // Held for the reset, so that no program starts on a half-reset board.
    if (const sim::SimStatus held = board.hold(); !held.ok() && !force) {
        report("cannot reset: " + held.message +
               "; or reset --force to power the board up under it");
        return EXIT_STATE_FILE;
    }
    board.reset();
    std::printf("board and BIOS data area reset to their power-on state\n");
    return EXIT_OK;
}

} // namespace simtool
