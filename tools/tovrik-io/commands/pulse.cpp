// pulse: relays on, held for a time, off again; a stop during the hold still
// switches them off.
#include <chrono>
#include <memory>
#include <string>

#include <tovrik.h>

#include "arguments.h"
#include "board_session.h"
#include "board_wait.h"
#include "commands/commands.h"
#include "tool_output.h"
#include "tools/common/stop_signals.h"

namespace tovrik_io
{
namespace
{

constexpr unsigned long LONGEST_PULSE_MS = 3'600'000; // an hour

struct PulseArgs {
    std::string relays;
    std::string ms;
};

int run_pulse(const PulseArgs &args)
{
    const auto relays = parse_lines({args.relays}, "relay", RELAY_COUNT - 1);
    if (!relays) {
        return bad_input(relays.error);
    }
    const auto hold = tools_common::parse_duration_ms(args.ms, "pulse", 1, LONGEST_PULSE_MS);
    if (!hold) {
        return bad_input(hold.error);
    }
    BoardSession board;
    if (!board.open(BoardSetup::none)) {
        return EXIT_FAILED;
    }
    // Under another program's relay control the driver switches nothing.
    if (!board.relays_free()) {
        return EXIT_FAILED;
    }
    // The signals are held back from before the relays go on: whenever one
    // comes, the hold ends and the relays go off.
    const tools_common::StopSignals stop;
    const std::uint32_t named = line_bits(*relays);
    tovrik_set_relays(named, named);
    if (board_wait_gave_up()) {
        report("stopped while waiting for the board; relay " + args.relays + " not switched");
        return EXIT_STOPPED;
    }
    const auto on_at = std::chrono::steady_clock::now();
    const bool held = stop.wait_until(on_at + std::chrono::milliseconds(*hold));
    // Only a further stop ends the wait to switch them off.
    board_wait_arm();
    tovrik_set_relays(named, 0);
    if (!held) {
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - on_at);
        report("stopped after " + std::to_string(after.count()) + " of " + std::to_string(*hold) +
               " ms; relay " + args.relays + " switched off again");
        return EXIT_STOPPED;
    }
    return EXIT_OK;
}

} // namespace

Command add_pulse(CLI::App &tool)
{
    auto args = std::make_shared<PulseArgs>();
    CLI::App *line =
        tool.add_subcommand("pulse", "switch the relays named on, hold them TIME (200ms, 1.5s),\n"
                                     "switch them off; Ctrl-C in the hold switches them off now");
    line->add_option("RELAYS", args->relays, "relay numbers 0..19, ranges 0-7, lists 3,5,9")
        ->required()
        ->type_name("");
    line->add_option("TIME", args->ms,
                     "how long to hold them on, 1ms..3600s (200ms, 1.5s; a bare\nnumber is ms)")
        ->required()
        ->type_name("");
    return {line, [args] { return run_pulse(*args); }};
}

} // namespace tovrik_io
