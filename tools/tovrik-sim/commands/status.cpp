/*
 * Prints the state of the simulated board, as text or as one JSON object. A single snapshot is put
 * together with the board's path and what running_bench finds for that path, and either formatter
 * works from that same view.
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

#include "bench_marker.h"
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

int run_status(bool json)
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    const StatusView view{board.path(), board.snapshot(), running_bench(board.path())};
    print(json ? status_json(view) : status_text(view));
    return EXIT_OK;
}

} // namespace

Command add_status(CLI::App &tool)
{
    auto json = std::make_shared<bool>(false);
    // Both -j flags write to the same bool, so -j has the same effect before the command word and
    // after it.
    tool.add_flag("-j,--json", *json, "with no command: the status as JSON");
    CLI::App *line =
        tool.add_subcommand("status", "inputs, channels, relays, registers (the default command)");
    line->add_flag("-j,--json", *json, "one JSON object, for scripts");
    return {line, [json] { return run_status(*json); }};
}

} // namespace tovrik_sim
