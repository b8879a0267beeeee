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

namespace
{

constexpr unsigned QUIET_POLL_US = 2000;
constexpr auto FILE_CHECK_PERIOD = std::chrono::milliseconds(100);

volatile sig_atomic_t stop_following = 0;
void on_stop(int)
{
    stop_following = 1;
}

void print_lines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

} // namespace

int command_trace(const TraceRequest &request)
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
    stop_following = 0;
    std::signal(SIGINT, on_stop);
    std::signal(SIGTERM, on_stop);
    std::signal(SIGHUP, on_stop);
    // The ring of all accesses holds well under a millisecond of a running
    // console: read it again at once while accesses keep coming, and rest
    // only when the board is quiet.  The relay ring holds ninety-odd
    // transfers, so following it alone can always rest between looks.
    int status = EXIT_OK;
    auto next_check = std::chrono::steady_clock::now();
    while (!stop_following) {
        // Now and then, whether the file is still the board being followed.
        if (const auto now = std::chrono::steady_clock::now(); now >= next_check) {
            next_check = now + FILE_CHECK_PERIOD;
            if (const sim::SimStatus whole = board.check(); !whole.ok()) {
                output_flush_checked("tovrik-sim");
                report(whole.message);
                status = EXIT_STATE_FILE;
                break;
            }
        }
        bool busy = false;
        print_lines(reader.look(busy));
        if (!output_flush_checked("tovrik-sim")) {
            status = EXIT_OUTPUT_FAILED; // the output failed, or its reader went away
            break;
        }
        if (request.relays_only || !busy) {
            usleep(QUIET_POLL_US);
        }
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    return status;
}

} // namespace tovrik_sim
