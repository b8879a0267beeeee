// watch: the live view of the board (loop.h) as a command of the tool.
#include <unistd.h>

#include <memory>
#include <string>

#include "arguments.h"
#include "board_session.h"
#include "commands/commands.h"
#include "platform_info.h"
#include "tool_output.h"
#include "watch/loop.h"

namespace tovrik_io
{
namespace
{

constexpr unsigned long DEFAULT_RATE = 30;
// The loop samples four times a redraw, so 100 redraws a second mean a sample every 2.5 ms.
constexpr unsigned long HIGHEST_RATE = 100;

struct WatchArgs {
    // Empty when --rate is not given; run_watch then takes DEFAULT_RATE.
    std::string rate;
};

int run_watch(const WatchArgs &args)
{
    unsigned long rate = DEFAULT_RATE;
    if (!args.rate.empty()) {
        const auto parsed = parse_number(args.rate, "rate", 1, HIGHEST_RATE, "redraws a second");
        if (!parsed) {
            return bad_input(parsed.error);
        }
        rate = *parsed;
    }
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        return bad_input("watch needs a terminal: its input and output must be one");
    }
    // The view takes no stop signals: they end the program once the
    // terminal is back, as the terminal library does it.
    tools_common::LongRun run(
        {.stop_signals = false, .board_check = board_lost_reason, .tell_loss = false});
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    WatchSettings settings;
    settings.rate = static_cast<unsigned>(rate);
    settings.title = std::string(program_name()) + " watch, " + platform_info().name;
    const int status = run_watch_view(settings, run);
    return run.end([status] { return status; });
}

} // namespace

Command add_watch(CLI::App &tool)
{
    auto args = std::make_shared<WatchArgs>();
    CLI::App *line =
        tool.add_subcommand("watch", "a live view; S12 or C12 and Enter switch relays");
    line->add_option("-r,--rate", args->rate, "at most HZ redraws a second, 1-100 (30)")
        ->option_text("HZ");
    return {line, [args] { return run_watch(*args); }};
}

} // namespace tovrik_io
