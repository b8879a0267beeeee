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

int command_watch()
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    std::string lost;
    const int status = run_watch(board, &lost);
    if (!lost.empty()) {
        report(lost);
    }
    return status;
}

} // namespace tovrik_sim
