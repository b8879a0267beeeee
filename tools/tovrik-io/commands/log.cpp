// log: a sample of the whole board every interval, as CSV or JSON lines (the
// recording format of sample_format.h), until --count samples or Ctrl-C.
#include <chrono>
#include <memory>
#include <string>

#include "tools/common/bench/bench_place.h"
#include "tools/tovrik-io/arguments.h"
#include "tools/tovrik-io/board_sample.h"
#include "tools/tovrik-io/board_session.h"
#include "tools/tovrik-io/commands/commands.h"
#include "tools/tovrik-io/platform_info.h"
#include "tools/tovrik-io/sample_format.h"
#include "tools/tovrik-io/sample_schedule.h"
#include "tools/tovrik-io/stop_signals.h"
#include "tools/tovrik-io/tool_output.h"

namespace tovrik_io
{
namespace
{

constexpr unsigned long LONGEST_INTERVAL_MS = 3'600'000; // an hour
constexpr unsigned long MOST_SAMPLES = 1'000'000'000;

struct LogArgs {
    std::string interval;
    std::string count;
    std::string format = "csv";
    std::string output;
    // Whether each option was given: an empty word given is a bad word.
    const CLI::Option *interval_given = nullptr;
    const CLI::Option *count_given = nullptr;
    const CLI::Option *output_given = nullptr;
};

int run_log(const LogArgs &args)
{
    const auto interval = parse_number(args.interval, "interval", 1, LONGEST_INTERVAL_MS, "ms");
    if (args.interval_given->count() == 0) {
        return bad_input("log needs --interval, the milliseconds between samples, 1..3600000");
    }
    if (!interval) {
        return bad_input(interval.error);
    }
    unsigned long samples = 0; // 0: until stopped
    if (args.count_given->count() > 0) {
        const auto count = parse_number(args.count, "count", 1, MOST_SAMPLES);
        if (!count) {
            return bad_input(count.error);
        }
        samples = *count;
    }
    if (args.format != "csv" && args.format != "jsonl") {
        return bad_input("format '" + escaped(args.format) + "' is not one of csv, jsonl");
    }
    if (args.output_given->count() > 0 && args.output.empty()) {
        return bad_input("output '' is not a file name");
    }
    const bool csv = args.format == "csv";

    // The output is checked before the board is touched: a path that cannot
    // be written, or that is the board's own state, changes nothing.
    TextOut out;
    if (!args.output.empty()) {
        const int reserved = out.reserve_file(args.output, board_files());
        if (reserved != EXIT_OK) {
            return reserved;
        }
    }
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    if (!args.output.empty() && !out.start_file()) {
        return EXIT_FAILED;
    }
    const StopSignals stop;
    // The bench's names go into the header only: the rows stay as a
    // recording's rows are, so that tovrik-sim play takes them.
    const bench::BenchFile &file = bench::current();
    const recording::HeaderNames names{file.relay_names, file.input_names, file.channel_names};
    out.write(csv ? csv_header(names) : jsonl_header(names));

    SampleClock schedule{std::chrono::milliseconds(*interval)};
    for (unsigned long taken = 0; samples == 0 || taken < samples; ++taken) {
        if (taken > 0 && !stop.wait_until(schedule.next())) {
            break;
        }
        const std::string time = local_timestamp(std::chrono::system_clock::now());
        const BoardSample sample = read_sample();
        if (!board_lost_reason().empty()) {
            break; // that sample is not the board's
        }
        if (!out.write(csv ? csv_row(time, sample) : json_sample(time, sample) + "\n")) {
            break;
        }
    }
    return out.finish() ? EXIT_OK : EXIT_FAILED;
}

} // namespace

Command add_log(CLI::App &tool)
{
    auto args = std::make_shared<LogArgs>();
    CLI::App *line =
        tool.add_subcommand("log", "a sample of the whole board every interval, one line each\n"
                                   "after a header, until --count samples or Ctrl-C");
    args->interval_given = line->add_option("--interval", args->interval,
                                            "milliseconds between samples, 1..3600000 (required)")
                               ->type_name("MS");
    args->count_given =
        line->add_option("--count", args->count, "stop after N samples")->type_name("N");
    line->add_option("--format", args->format, "csv (the default) or jsonl")->type_name("FORMAT");
    args->output_given =
        line->add_option("--output", args->output, "write to FILE, not standard output")
            ->type_name("FILE");
    return {line, [args] { return run_log(*args); }};
}

} // namespace tovrik_io
