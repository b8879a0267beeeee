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
#include "tools/common/long_run.h"
#include "tools/common/tool_text.h"
#include "trace_listing.h"
#include "value_parse.h"
#include "watch_view.h"

namespace tovrik_sim
{

namespace
{

int run_watch_command()
{
    // The view takes no stop signals: they end the program once the
    // terminal is back, as the terminal library does it.  A lost state file
    // is told once the terminal is back.
    sim::SimBoard board;
    tools_common::LongRun run({.stop_signals = false, .board_check = state_file_check(board)});
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    const int status = run_watch(board, run);
    return run.end([status] { return status; });
}

} // namespace

Command add_watch(CLI::App &tool)
{
    CLI::App *line =
        tool.add_subcommand("watch", "live view of inputs, channels and relays (q quits)");
    return {line, [] { return run_watch_command(); }};
}

} // namespace tovrik_sim
