// log: a sample of the whole board every interval, as CSV or JSON lines (the
// recording format of sample_format.h), until --count samples or Ctrl-C.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "arguments.h"
#include "board_sample.h"
#include "board_session.h"
#include "commands/commands.h"
#include "platform_info.h"
#include "sample_format.h"
#include "sample_schedule.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/long_run.h"
#include "tools/common/number_text.h"
#include "tools/common/recording/reader.h"

namespace tovrik_io
{
namespace
{

using recording::RecordingFormat;
using tools_common::fixed;

constexpr unsigned long LONGEST_INTERVAL_MS = 3'600'000; // an hour
constexpr unsigned long MOST_SAMPLES = 1'000'000'000;

struct LogArgs {
    std::string interval;
    std::string count;
    std::string format = "csv";
    std::string output;
    bool append = false;
    bool overwrite = false;
    // Whether each option was given: an empty word given is a bad word.
    const CLI::Option *interval_given = nullptr;
    const CLI::Option *count_given = nullptr;
    const CLI::Option *output_given = nullptr;
};

// The recording a log appends to must be one of the same format, version
// and columns, whole to its last line: "" when it is, else why not.
std::string append_refusal(const std::string &path, RecordingFormat format)
{
    std::ifstream file(path, std::ios::binary);
    std::string first;
    std::getline(file, first);
    const Parsed<RecordingFormat> found = recording::recording_format(first, "this log writes");
    const std::string name = escaped(path);
    if (!found) {
        return "cannot append to " + name + ": " + found.error;
    }
    if (*found != format) {
        return "cannot append to " + name + ": it is a " +
               (*found == RecordingFormat::csv ? "csv" : "jsonl") +
               " recording: append with --format " +
               (*found == RecordingFormat::csv ? "csv" : "jsonl");
    }
    file.clear();
    file.seekg(-1, std::ios::end);
    if (file.get() != '\n') {
        return "cannot append to " + name + ": its last line is cut short";
    }
    return {};
}

std::string size_text(std::uint64_t bytes)
{
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    const bool mega = bytes >= 1024 * 1024;
    return fixed(static_cast<double>(bytes) / (mega ? 1024.0 * 1024.0 : 1024.0), 1) +
           (mega ? " MiB" : " KiB");
}

// On a terminal, one line on stderr that the log keeps rewriting: rows,
// time and the size of the file, a few times a second.
std::string progress_text(std::uint64_t rows, SteadyTime start, std::uint64_t bytes)
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::string(program_name()) + ": " + std::to_string(rows) + " rows, " +
           fixed(elapsed, 1) + " s, " + size_text(bytes);
}

int run_log(const LogArgs &args)
{
    const auto interval =
        tools_common::parse_duration_ms(args.interval, "interval", 1, LONGEST_INTERVAL_MS);
    if (args.interval_given->count() == 0) {
        return bad_input("log needs --interval, the time between samples, 1ms..3600s");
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
    if (args.append && args.overwrite) {
        return bad_input("--append excludes --overwrite");
    }
    if ((args.append || args.overwrite) && args.output.empty()) {
        return bad_input(std::string(args.append ? "--append" : "--overwrite") +
                         " needs --output FILE");
    }
    const bool csv = args.format == "csv";
    const RecordingFormat format = csv ? RecordingFormat::csv : RecordingFormat::jsonl;

    // The stop signals are taken before the output is reserved: a stop that
    // comes while the run sets up still leaves a whole file (header and
    // first sample), not an empty one.  The progress line is for a file
    // written on a terminal.
    tools_common::LongRun run({.board_check = board_lost_reason,
                               .tell_loss = false,
                               .progress_every = args.output.empty()
                                                     ? std::chrono::milliseconds(0)
                                                     : std::chrono::milliseconds(250)});
    // The output is checked before the board is touched: a path that cannot
    // be written, that is the board's own state, or that holds a recording
    // not named to be added to or replaced, changes nothing.
    TextOut out;
    if (!args.output.empty()) {
        const auto existing = args.append      ? TextOut::Existing::append
                              : args.overwrite ? TextOut::Existing::overwrite
                                               : TextOut::Existing::refuse;
        const int reserved = out.reserve_file(args.output, board_files(), existing);
        if (reserved != EXIT_OK) {
            return reserved;
        }
        if (args.append && out.held_bytes() > 0) {
            if (const std::string refusal = append_refusal(args.output, format); !refusal.empty()) {
                out.abandon_file();
                return bad_input(refusal);
            }
        }
    }
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    if (!args.output.empty() && !out.start_file()) {
        return EXIT_FAILED;
    }
    const SteadyTime started = std::chrono::steady_clock::now();
    // The bench's names go into the header only: the rows stay as a
    // recording's rows are, so that tovrik-sim play takes them.
    if (out.held_bytes() == 0) {
        const bench::BenchFile &file = bench::current();
        const recording::HeaderNames names{file.relay_names, file.input_names, file.channel_names};
        out.write(csv ? csv_header(names) : jsonl_header(names));
    }

    SampleClock schedule{std::chrono::milliseconds(*interval)};
    std::uint64_t rows = 0;
    for (unsigned long taken = 0; samples == 0 || taken < samples; ++taken) {
        if (taken > 0 && !run.wait_until(schedule.next())) {
            break;
        }
        const std::string time = local_timestamp(std::chrono::system_clock::now());
        const BoardSample sample = read_sample();
        if (run.board_lost()) {
            break; // that sample is not the board's
        }
        if (!out.write(csv ? csv_row(time, sample) : json_sample(time, sample) + "\n")) {
            break;
        }
        ++rows;
        run.show_progress(
            [&] { return progress_text(rows, started, out.held_bytes() + out.written_bytes()); });
    }
    run.clear_progress();
    if (!out.finish()) {
        return EXIT_FAILED;
    }
    return run.end([&] {
        if (!args.output.empty()) {
            report(std::to_string(rows) + (rows == 1 ? " row" : " rows") + " written to " +
                   escaped(args.output) + ", " + std::to_string(schedule.skipped()) +
                   (schedule.skipped() == 1 ? " slot" : " slots") + " skipped");
        }
        return EXIT_OK;
    });
}

} // namespace

Command add_log(CLI::App &tool)
{
    auto args = std::make_shared<LogArgs>();
    CLI::App *line =
        tool.add_subcommand("log", "a sample of the whole board every interval, one line each\n"
                                   "after a header, until --count samples or Ctrl-C");
    args->interval_given =
        line->add_option(
                "-i,--interval", args->interval,
                "TIME between samples, 1ms..3600s (100ms, 1s; a bare number\nis ms; required)")
            ->type_name("TIME");
    args->count_given =
        line->add_option("-n,--count", args->count, "stop after N samples")->type_name("N");
    line->add_option("-f,--format", args->format, "csv (the default) or jsonl")
        ->type_name("FORMAT");
    args->output_given = line->add_option("-o,--output", args->output,
                                          "write to FILE, not standard output; a FILE that holds\n"
                                          "anything is refused unless --append or --overwrite")
                             ->type_name("FILE");
    line->add_flag("--append", args->append,
                   "add rows to FILE, a recording of the same format and version");
    line->add_flag("--overwrite", args->overwrite, "replace what FILE holds");
    return {line, [args] { return run_log(*args); }};
}

} // namespace tovrik_io
