// wait: returns as soon as the inputs named are at a level, or says what it
// last read when the time runs out.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "arguments.h"
#include "board_session.h"
#include "board_wait.h"
#include "commands/commands.h"
#include "sample_schedule.h"
#include "tool_output.h"
#include "tools/common/stop_signals.h"

namespace tovrik_io
{
namespace
{

constexpr unsigned long DEFAULT_TIMEOUT_MS = 10'000;
constexpr unsigned long LONGEST_TIMEOUT_MS = 86'400'000; // a day
// Between two looks at the inputs: short enough that the wait answers well
// within a millisecond of the change, long enough to leave the processor to
// the programs that make it.  A look reads only the inputs named.
constexpr std::chrono::microseconds POLL_PERIOD{100};

struct WaitArgs {
    std::string lines;
    std::string level;
    std::string timeout;
    bool any = false;
    const CLI::Option *timeout_given = nullptr;
};

std::string last_read(const std::vector<std::uint16_t> &lines, const std::vector<int> &levels)
{
    if (lines.size() == 1) {
        return "input " + std::to_string(lines[0]) + " last read " + std::to_string(levels[0]);
    }
    std::string text = "last read";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += " " + std::to_string(lines[i]) + "=" + std::to_string(levels[i]);
    }
    return text;
}

int run_wait(const WaitArgs &args)
{
    const auto lines = parse_lines({args.lines}, "input", DIGITAL_INPUTS - 1);
    if (!lines) {
        return bad_input(lines.error);
    }
    const auto level = tools_common::parse_level(args.level);
    if (!level) {
        return bad_input(level.error);
    }
    unsigned long timeout_ms = DEFAULT_TIMEOUT_MS;
    if (args.timeout_given->count() > 0) {
        const auto timeout =
            tools_common::parse_duration_ms(args.timeout, "timeout", 0, LONGEST_TIMEOUT_MS);
        if (!timeout) {
            return bad_input(timeout.error);
        }
        timeout_ms = *timeout;
    }
    // Taken before the board is opened, so that a stop in the set-up is
    // told as any other.
    const tools_common::StopSignals stop;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    // A wait for the board (another program inside an operation) ends at
    // the deadline or a stop too.
    board_wait_deadline(deadline);
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    std::vector<int> levels(lines.value->size());
    std::vector<int> read(lines.value->size());
    while (true) {
        std::size_t at_level = 0;
        for (std::size_t i = 0; i < lines.value->size(); ++i) {
            read[i] = digital_in(lines.value->at(i));
        }
        // Reads of a wait that ended without the board say nothing.
        if (!board_wait_gave_up()) {
            levels = read;
            for (const int seen : levels) {
                at_level += seen == static_cast<int>(*level) ? 1 : 0;
            }
        }
        if (!board_lost_reason().empty()) {
            return EXIT_FAILED; // run_tool says why
        }
        if (!board_wait_gave_up() && (args.any ? at_level > 0 : at_level == lines.value->size())) {
            return EXIT_OK;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            report("timed out after " + std::to_string(timeout_ms) + " ms waiting for " +
                   (lines.value->size() == 1 ? "input "
                    : args.any               ? "any of inputs "
                                             : "all of inputs ") +
                   args.lines + " at " + (*level ? "1" : "0") + "; " + last_read(*lines, levels));
            return EXIT_TIMED_OUT;
        }
        if (!stop.wait_until(std::min<SteadyTime>(now + POLL_PERIOD, deadline))) {
            const auto after =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            report("stopped after " + std::to_string(after) + " ms; " + last_read(*lines, levels));
            return EXIT_STOPPED;
        }
    }
}

} // namespace

Command add_wait(CLI::App &tool)
{
    auto args = std::make_shared<WaitArgs>();
    CLI::App *line =
        tool.add_subcommand("wait", "return once the inputs named are at LEVEL (1/0, on/off,\n"
                                    "high/low); status 3 when --timeout (10s) runs out");
    line->add_option("INPUTS", args->lines, "input numbers 0..31, ranges 0-7, lists 3,5,9, all")
        ->required()
        ->type_name("");
    line->add_option("LEVEL", args->level, "1 or 0, on or off, high or low")
        ->required()
        ->type_name("");
    args->timeout_given =
        line->add_option("-t,--timeout", args->timeout,
                         "give up after TIME, 0..86400s (200ms, 1.5s; a bare number\n"
                         "is ms; default 10s; 0: look once)")
            ->type_name("TIME");
    line->add_flag("-a,--any", args->any, "any one input named at LEVEL is enough (default: all)");
    return {line, [args] { return run_wait(*args); }};
}

} // namespace tovrik_io
