// check: every channel the bench file gives limits read once and judged, a
// go/no-go for a script: exit 0 when all are within, 1 with one line per
// channel outside (its number, name, value and the limit it broke).
#include <memory>
#include <string>

#include "board_sample.h"
#include "board_session.h"
#include "commands/commands.h"
#include "sample_format.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/bench/limit_check.h"
#include "tools/common/json_value.h"

namespace tovrik_io
{
namespace
{

struct CheckArgs {
    bool json = false;
};

// Judges each channel that has limits on one reading. JSON lists each of those channels, while the
// text names just the ones that are not within, so a run with all within has empty text.
int run_check(const CheckArgs &args)
{
    const bench::BenchFile &file = bench::current();
    // Looks for at least one limit before the board is opened. Without this a bench file that
    // gives none would skip every channel below and end as a pass with nothing checked.
    bool any = false;
    for (const bench::Limits &limits : file.limits) {
        any = any || limits.any();
    }
    if (!any) {
        // An empty path means no bench file is in use, so the message says how to name one;
        // otherwise the file is there but has no channel limits.
        return bad_input(file.path.empty()
                             ? "check needs a bench file with limits (--bench FILE, TOVRIK_BENCH "
                               "or ./bench.toml)"
                             : "check: " + tools_common::escaped(file.path) +
                                   " gives no channel limits");
    }
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    std::string text;
    tools_common::Json list = tools_common::Json::array();
    bool all_within = true;
    for (unsigned channel = 0; channel < file.limits.size(); ++channel) {
        // The index into limits is the channel number itself, and channel_names is read with the
        // same index, so the two must stay in step.
        const bench::Limits &limits = file.limits[channel];
        if (!limits.any()) {
            continue;
        }
        const bench::LimitReading reading =
            bench::judge(limits, read_count(static_cast<std::uint16_t>(channel)));
        // Just this one verdict passes. A channel with no reading counts as not within, so it
        // fails the check like a value beyond a limit.
        const bool within = reading.verdict == bench::Verdict::within;
        all_within = all_within && within;
        const std::string &name = file.channel_names[channel];
        if (args.json) {
            // Without a reading there is no value to show, so "value" is null; "within" is then
            // false.
            const bool none = reading.verdict == bench::Verdict::no_reading;
            // A channel may have a limit on one side only: the missing side becomes null, so a
            // script can tell it from a limit of 0.
            const auto limit = [](const std::optional<double> &value) {
                return value ? tools_common::json_rounded(*value, 3) : tools_common::Json(nullptr);
            };
            // The value is rounded to 2 places in degC and 3 in volts, while the limits get 3
            // places in either unit.
            list.push_back({{"channel", channel},
                            {"name", name},
                            {"value", none ? tools_common::Json(nullptr)
                                           : tools_common::json_rounded(reading.value,
                                                                        limits.celsius ? 2 : 3)},
                            {"unit", limits.celsius ? "degC" : "V"},
                            {"min", limit(limits.low)},
                            {"max", limit(limits.high)},
                            {"within", within}});
        } else if (!within) {
            text += "channel " + bench::labelled(bench::LineKind::channel, channel) + " " +
                    (reading.verdict == bench::Verdict::no_reading
                         ? std::string("has no temperature")
                         : bench::value_text(limits, reading.value)) +
                    ", " + bench::broken_limit(limits, reading) + "\n";
        }
    }
    if (args.json) {
        text = tools_common::json_line(list);
    }
    // A failed print outranks the verdict: its status is returned even when every channel was
    // within, so a script does not take lost output for a pass.
    const int printed = print(text);
    if (printed != EXIT_OK) {
        return printed;
    }
    // A board that cannot be opened also ends with EXIT_FAILED, but before any output is printed
    // here.
    return all_within ? EXIT_OK : EXIT_FAILED;
}

} // namespace

Command add_check(CLI::App &tool)
{
    auto args = std::make_shared<CheckArgs>();
    CLI::App *line =
        tool.add_subcommand("check", "each channel the bench file gives limits, read once: exit 0\n"
                                     "when all are within, 1 with a line per channel outside");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_check(*args); }};
}

} // namespace tovrik_io
