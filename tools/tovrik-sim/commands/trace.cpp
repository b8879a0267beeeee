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

constexpr auto QUIET_POLL = std::chrono::microseconds(2000);
constexpr auto FILE_CHECK_PERIOD = std::chrono::milliseconds(100);

void print_lines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

int run_trace(const TraceRequest &request)
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    TraceReader reader(board, request);
    print_lines(reader.begin());
    if (!request.follow) {
        return EXIT_OK;
    }
    if (!output_flush_checked("tovrik-sim")) {
        return EXIT_OUTPUT_FAILED;
    }
    // Following ends at a stop signal, taken from here on; now and then it
    // looks whether the file is still the board being followed.
    tools_common::LongRun run(
        {.board_check = state_file_check(board), .check_every = FILE_CHECK_PERIOD});
    // The ring of all accesses holds well under a millisecond of a running
    // console: read it again at once while accesses keep coming, and rest
    // only when the board is quiet.  The relay ring holds ninety-odd
    // transfers, so following it alone can always rest between looks.
    int status = EXIT_OK;
    while (!run.stopped() && !run.board_lost()) {
        bool busy = false;
        print_lines(reader.look(busy));
        if (!output_flush_checked("tovrik-sim")) {
            status = EXIT_OUTPUT_FAILED; // the output failed, or its reader went away
            break;
        }
        if (request.relays_only || !busy) {
            run.wait_until(std::chrono::steady_clock::now() + QUIET_POLL);
        }
    }
    return run.end([status] { return status; });
}

} // namespace

Command add_trace(CLI::App &tool)
{
    struct Args {
        TraceRequest request;
        std::string lines;
        const CLI::Option *lines_given = nullptr;
    };
    auto args = std::make_shared<Args>();
    CLI::App *line =
        tool.add_subcommand("trace", "recent port accesses, each relay transfer summed up");
    args->lines_given =
        line->add_option("-n,--lines", args->lines, "only the last N lines of what is held")
            ->type_name("N");
    line->add_flag("-f,--follow", args->request.follow,
                   "new accesses from now on, until Ctrl-C (with -n: the\n"
                   "last N lines first)");
    line->add_flag("-r,--relays", args->request.relays_only, "one line a relay transfer");
    line->add_flag("-v,--verbose", args->request.relay_writes,
                   "with --relays: each relay write too");
    return {line, [args] {
                if (args->request.relay_writes && !args->request.relays_only) {
                    report("-v goes only with --relays: without it every access is listed "
                           "(see tovrik-sim trace --help)");
                    return EXIT_BAD_INPUT;
                }
                if (args->lines_given->count() > 0) {
                    const auto count = parse_line_count(args->lines);
                    if (!parsed(count)) {
                        return EXIT_BAD_INPUT;
                    }
                    args->request.last = *count;
                }
                return run_trace(args->request);
            }};
}

} // namespace tovrik_sim
