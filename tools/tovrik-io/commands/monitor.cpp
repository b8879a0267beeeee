// monitor: one line per change of an input or of the relay shadow, until
// --count changes or Ctrl-C.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tovrik.h>

#include "arguments.h"
#include "board_sample.h"
#include "board_session.h"
#include "board_wait.h"
#include "commands/commands.h"
#include "sample_format.h"
#include "sample_schedule.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/json_value.h"
#include "tools/common/long_run.h"

namespace tovrik_io
{
namespace
{

// How often the board is looked at: a pulse shorter than this may go unseen,
// and a change is told on average half of it late.  Each look reads the 32
// inputs (64 port accesses) and the relay shadow.
constexpr std::chrono::milliseconds MONITOR_PERIOD{1};
constexpr unsigned long MOST_CHANGES = 1'000'000'000;

constexpr unsigned long LONGEST_TIMEOUT_MS = 86'400'000; // a day

struct MonitorArgs {
    std::vector<std::string> lines;
    std::string count;
    std::string edge = "both";
    std::string timeout;
    bool json = false;
    const CLI::Option *count_given = nullptr; // an empty word given is a bad word
    const CLI::Option *timeout_given = nullptr;
};

// Which changes are told: the lines watched and the edges.
struct Watched {
    std::uint32_t inputs = 0xFFFFFFFFu;
    std::uint32_t relays = (1u << RELAY_COUNT) - 1u;
    bool rising = true;
    bool falling = true;
};

// "3", "0-7", "relay:12", "relay:0-3,19": inputs, or relays after "relay:";
// no word watches every line.
Parsed<Watched> watched_lines(const std::vector<std::string> &words)
{
    Watched watched;
    if (words.empty()) {
        return {watched, {}};
    }
    watched.inputs = 0;
    watched.relays = 0;
    constexpr std::string_view RELAY = "relay:";
    for (const std::string &word : words) {
        const bool relay = word.starts_with(RELAY);
        const auto lines = relay
                               ? parse_lines({word.substr(RELAY.size())}, "relay", RELAY_COUNT - 1)
                               : parse_lines({word}, "input", DIGITAL_INPUTS - 1);
        if (!lines) {
            return {std::nullopt, lines.error};
        }
        (relay ? watched.relays : watched.inputs) |= line_bits(*lines);
    }
    return {watched, {}};
}

std::string change_line(const std::string &time, const char *what, int number, bool level,
                        bool json)
{
    const bench::LineKind kind =
        std::string_view(what) == "relay" ? bench::LineKind::relay : bench::LineKind::input;
    const std::string &name = bench::current().name_of(kind, static_cast<unsigned>(number));
    if (json) {
        const tools_common::Json line = {
            {"time", time},
            {"what", what},
            {"number", number},
            {"name", name.empty() ? tools_common::Json() : tools_common::Json(name)},
            {"level", level ? 1 : 0}};
        return tools_common::json_line(line);
    }
    return time + " " + what + " " + std::to_string(number) + (name.empty() ? "" : "=" + name) +
           " " + (level ? "1" : "0") + "\n";
}

// The lines for every watched bit that differs between `before` and `now`
// on a watched edge, lowest number first.
std::string changes(const std::string &time, const char *what, std::uint32_t before,
                    std::uint32_t now, std::uint32_t lines, const Watched &edges, int bits,
                    bool json)
{
    std::string text;
    for (int bit = 0; bit < bits; ++bit) {
        const bool level = (now >> bit & 1u) != 0;
        if (((before ^ now) & lines) >> bit & 1u && (level ? edges.rising : edges.falling)) {
            text += change_line(time, what, bit, level, json);
        }
    }
    return text;
}

// "timed out after 500 ms waiting for 3 changes of inputs 3 relay:5 (rising
// edges); saw 1": what a monitor that ran out of time waited for.
std::string timed_out_text(unsigned long timeout_ms, unsigned long most, unsigned long seen,
                           const std::vector<std::string> &lines, const std::string &edge)
{
    std::string watched;
    for (const std::string &line : lines) {
        watched += (watched.empty() ? "" : " ") + line;
    }
    return "timed out after " + std::to_string(timeout_ms) + " ms waiting for " +
           std::to_string(most) + (most == 1 ? " change of " : " changes of ") +
           (lines.empty() ? "any input or relay" : "lines " + watched) +
           (edge == "both" ? "" : " (" + edge + " edges)") + "; saw " + std::to_string(seen);
}

int run_monitor(const MonitorArgs &args)
{
    unsigned long most = 0; // 0: until stopped
    if (args.count_given->count() > 0) {
        const auto count = parse_number(args.count, "count", 1, MOST_CHANGES);
        if (!count) {
            return bad_input(count.error);
        }
        most = *count;
    }
    const Parsed<Watched> watched = watched_lines(args.lines);
    if (!watched) {
        return bad_input(watched.error);
    }
    Watched watch = *watched;
    if (args.edge != "both" && args.edge != "rising" && args.edge != "falling") {
        return bad_input("edge '" + escaped(args.edge) + "' is not one of rising, falling, both");
    }
    watch.rising = args.edge != "falling";
    watch.falling = args.edge != "rising";
    std::optional<SteadyTime> deadline;
    unsigned long timeout_ms = 0;
    if (args.timeout_given->count() > 0) {
        const auto timeout =
            tools_common::parse_duration_ms(args.timeout, "timeout", 1, LONGEST_TIMEOUT_MS);
        if (!timeout) {
            return bad_input(timeout.error);
        }
        timeout_ms = *timeout;
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*timeout);
    }
    // The stop signals are taken before the board is opened: a stop that
    // comes while the run sets up ends it as a finished run too, not killed
    // half way.
    tools_common::LongRun run({.board_check = board_lost_reason, .tell_loss = false});
    board_wait_deadline(deadline);
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    TextOut out;
    std::uint32_t inputs = read_inputs();
    std::uint32_t relays = tovrik_relays();
    SampleClock schedule{MONITOR_PERIOD};
    unsigned long seen = 0;
    bool timed_out = false;
    while (most == 0 || seen < most) {
        const SteadyTime next = schedule.next();
        if (deadline && next >= *deadline) {
            timed_out = run.wait_until(*deadline);
            break;
        }
        if (!run.wait_until(next)) {
            break;
        }
        const std::uint32_t inputs_now = read_inputs();
        const std::uint32_t relays_now = tovrik_relays();
        if (run.board_lost()) {
            break;
        }
        if (board_wait_gave_up()) {
            // Ended without the board: at the deadline, or by a stop that
            // the next wait_until sees.
            if (deadline && std::chrono::steady_clock::now() >= *deadline) {
                timed_out = true;
                break;
            }
            continue;
        }
        if (inputs_now == inputs && relays_now == relays) {
            continue;
        }
        const std::string time = local_timestamp(std::chrono::system_clock::now());
        std::string text =
            changes(time, "input", inputs, inputs_now, watch.inputs, watch, DIGITAL_INPUTS,
                    args.json) +
            changes(time, "relay", relays, relays_now, watch.relays, watch, RELAY_COUNT, args.json);
        inputs = inputs_now;
        relays = relays_now;
        // With --count, exactly that many lines, also when one look saw more.
        std::size_t cut = 0;
        for (; cut < text.size() && (most == 0 || seen < most); ++cut) {
            if (text[cut] == '\n') {
                ++seen;
            }
        }
        if (!out.write(std::string_view(text).substr(0, cut))) {
            break;
        }
    }
    if (!out.finish()) {
        return EXIT_FAILED;
    }
    // Fewer changes than --count asked for before --timeout: a status of
    // its own, as wait gives.
    return run.end([&] {
        if (timed_out && most != 0 && seen < most) {
            report(timed_out_text(timeout_ms, most, seen, args.lines, args.edge));
            return EXIT_TIMED_OUT;
        }
        return EXIT_OK;
    });
}

} // namespace

Command add_monitor(CLI::App &tool)
{
    auto args = std::make_shared<MonitorArgs>();
    CLI::App *line = tool.add_subcommand(
        "monitor", "one line per change of an input or a relay (time, input or\n"
                   "relay, number, new level), until --count changes or Ctrl-C");
    line->add_option("LINES", args->lines,
                     "inputs 0..31 (3, 0-7, 3,5,9) and relays (relay:12), all\nwhen none is named")
        ->type_name("");
    args->count_given =
        line->add_option("-n,--count", args->count, "stop after N changes")->type_name("N");
    line->add_option("-e,--edge", args->edge, "rising, falling or both (the default)")
        ->type_name("EDGE");
    args->timeout_given =
        line->add_option("-t,--timeout", args->timeout,
                         "stop after TIME (200ms, 1.5s; a bare number is ms); status\n"
                         "3 when --count changes did not come by then")
            ->type_name("TIME");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_monitor(*args); }};
}

} // namespace tovrik_io
