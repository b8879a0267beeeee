// monitor: one line per change of an input or of the relay shadow, until
// --count changes or Ctrl-C.
#include <chrono>
#include <memory>
#include <string>

#include <tovrik.h>

#include "tools/common/json_value.h"
#include "tools/tovrik-io/arguments.h"
#include "tools/tovrik-io/board_sample.h"
#include "tools/tovrik-io/board_session.h"
#include "tools/tovrik-io/commands/commands.h"
#include "tools/tovrik-io/sample_format.h"
#include "tools/tovrik-io/sample_schedule.h"
#include "tools/tovrik-io/stop_signals.h"
#include "tools/tovrik-io/tool_output.h"

namespace tovrik_io
{
namespace
{

// How often the board is looked at: a pulse shorter than this may go unseen,
// and a change is told on average half of it late.  Each look reads the 32
// inputs (64 port accesses) and the relay shadow.
constexpr std::chrono::milliseconds MONITOR_PERIOD{1};
constexpr unsigned long MOST_CHANGES = 1'000'000'000;

struct MonitorArgs {
    std::string count;
    bool json = false;
    const CLI::Option *count_given = nullptr; // an empty word given is a bad word
};

std::string change_line(const std::string &time, const char *what, int number, bool level,
                        bool json)
{
    if (json) {
        return tools_common::json_line(
            {{"time", time}, {"what", what}, {"number", number}, {"level", level ? 1 : 0}});
    }
    return time + " " + what + " " + std::to_string(number) + " " + (level ? "1" : "0") + "\n";
}

// The lines for every bit that differs between `before` and `now`, lowest
// number first.
std::string changes(const std::string &time, const char *what, std::uint32_t before,
                    std::uint32_t now, int bits, bool json)
{
    std::string text;
    for (int bit = 0; bit < bits; ++bit) {
        if (((before ^ now) >> bit & 1u) != 0) {
            text += change_line(time, what, bit, (now >> bit & 1u) != 0, json);
        }
    }
    return text;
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
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    const StopSignals stop;
    TextOut out;
    std::uint32_t inputs = read_inputs();
    std::uint32_t relays = tovrik_relays();
    SampleClock schedule{MONITOR_PERIOD};
    unsigned long seen = 0;
    while (most == 0 || seen < most) {
        if (!stop.wait_until(schedule.next())) {
            break;
        }
        const std::uint32_t inputs_now = read_inputs();
        const std::uint32_t relays_now = tovrik_relays();
        if (!board_lost_reason().empty()) {
            break;
        }
        if (inputs_now == inputs && relays_now == relays) {
            continue;
        }
        const std::string time = local_timestamp(std::chrono::system_clock::now());
        std::string text = changes(time, "input", inputs, inputs_now, DIGITAL_INPUTS, args.json) +
                           changes(time, "relay", relays, relays_now, RELAY_COUNT, args.json);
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
    return out.finish() ? EXIT_OK : EXIT_FAILED;
}

} // namespace

Command add_monitor(CLI::App &tool)
{
    auto args = std::make_shared<MonitorArgs>();
    CLI::App *line = tool.add_subcommand(
        "monitor", "one line per change of an input or a relay (time, input or\n"
                   "relay, number, new level), until --count changes or Ctrl-C");
    args->count_given =
        line->add_option("--count", args->count, "stop after N changes")->type_name("N");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_monitor(*args); }};
}

} // namespace tovrik_io
