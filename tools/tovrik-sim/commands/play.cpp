// play: a recording of a bench set into the simulated board, row by row at
// the times it was recorded.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "commands/commands.h"
#include "commands/support.h"
#include "os/output_check.h"
#include "recording_file.h"
#include "replay_clock.h"
#include "replay_player.h"
#include "sim/sim_control.h"
#include "tools/common/long_run.h"
#include "tools/common/tool_text.h"

namespace tovrik_sim
{
namespace
{

constexpr std::int64_t NS_PER_S = 1'000'000'000;
constexpr std::chrono::milliseconds PROGRESS_EVERY{200};
constexpr std::chrono::milliseconds FILE_CHECK_EVERY{100};

// The play options as typed. speed, from and to stay text so that run_play() can check them and
// word the refusal itself.
struct PlayRequest {
    std::string file;
    std::string speed = "1"; // 1 as recorded, 2 twice as fast, 0 without waiting
    bool loop = false;
    std::optional<std::string> from; // where in the recording to start
    std::optional<std::string> to;   // where to stop
};

// Writes a time as m:ss.t, or h:mm:ss.t from one hour on. The tenth is cut, not rounded: 3723.45 s
// is 37234 tenths and prints as 1:02:03.4, while 75.5 s prints as 1:15.5.
std::string clock_text(std::int64_t ns)
{
    const std::int64_t tenths = ns / (NS_PER_S / 10);
    const long long seconds = tenths / 10;
    char text[64];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60, static_cast<long long>(tenths % 10));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", seconds / 60, seconds % 60,
                      static_cast<long long>(tenths % 10));
    }
    return text;
}

std::string progress_text(const ReplayProgress &p)
{
    std::string line = "elapsed " + clock_text(p.elapsed_ns) + "  row " + std::to_string(p.row) +
                       " of " + std::to_string(p.rows) + "  at " + clock_text(p.position_ns) +
                       " of " + clock_text(p.length_ns);
    // The first pass is not named, so the line grows only once the recording has started again.
    if (p.pass > 1) {
        line += "  pass " + std::to_string(p.pass);
    }
    return line;
}

// Checks speed, range and recording in turn, then opens the board and hands the rows to replay(),
// which calls back for each one to be set.
int run_play(const PlayRequest &request)
{
    const auto speed = parse_speed(request.speed);
    if (!speed) {
        report("--speed " + tools_common::quoted(request.speed) +
               " is not a number 0 or above (1 as recorded, 2 twice as fast, 0 without waiting)");
        return EXIT_BAD_INPUT;
    }
    ReplayRange range;
    // Both ends go through one check. The tuples hold pointers, so the parsed time lands in
    // `range` itself, and an option left out keeps that end at its default.
    for (const auto &[text, time, name] : {std::tuple{&request.from, &range.from, "--from"},
                                           std::tuple{&request.to, &range.to, "--to"}}) {
        if (!*text) {
            continue;
        }
        const Parsed<RangeTime> parsed = parse_range_time(**text);
        if (!parsed) {
            report(std::string(name) + ": " + parsed.error);
            return EXIT_BAD_INPUT;
        }
        *time = *parsed;
    }

    RecordingFile recording;
    if (const std::string problem = recording.open(request.file); !problem.empty()) {
        report(problem);
        return EXIT_BAD_INPUT;
    }
    // Needs the opened recording and the finished range. From here on replay() works from the
    // plan, not from `range`.
    const Parsed<ReplayPlan> plan = check_recording(recording, range);
    if (!plan) {
        report(tools_common::escaped_path(request.file) + ": " + plan.error);
        return EXIT_BAD_INPUT;
    }

    // A state file cut short, removed or replaced under play takes no more
    // rows: play ends saying so rather than report rows set into nothing.
    // Looked at now and then before a row, and once more at the end.
    sim::SimBoard board;
    // Declared after the board its check is built on, and so destroyed before it.
    tools_common::LongRun run({.board_check = state_file_check(board),
                               .check_every = FILE_CHECK_EVERY,
                               .progress_every = PROGRESS_EVERY});
    if (const sim::SimStatus status = board.open(sim::state_path_from_env(), sim::OpenMode::create);
        !status.ok()) {
        report(status.message);
        return EXIT_STATE_FILE;
    }

    // Stops in two ways: through the run's stop signals, or by the stop() call in the row callback
    // when the board is lost.
    SignalClock clock(run.stop_signals());
    // Stays zero when progress is not shown, since only the progress callback fills it.
    ReplayProgress last_progress{};
    ReplayOptions options;
    options.speed = *speed;
    options.loop = request.loop;
    if (run.progress_shown()) {
        options.progress = [&](const ReplayProgress &p) {
            // Copied outside the inner lambda, so the latest state is kept for the closing line
            // even if show_progress() does not ask for the text.
            last_progress = p;
            run.show_progress([&] { return progress_text(p); });
        };
    }
    const ReplayResult result = replay(recording, *plan, options, clock, [&](const Sample &sample) {
        // Tested before anything is written: on a lost board this row is dropped and the clock
        // stopped.
        if (run.board_lost()) {
            clock.stop();
            return;
        }
        // Each row writes all inputs and all recorded channels, changed or not, so a value set by
        // hand meanwhile lasts only until the next row.
        board.set_inputs(sample.inputs);
        for (unsigned ch = 0; ch < RECORDING_CHANNELS; ++ch) {
            (void)board.set_count(ch, sample.counts[ch]);
        }
    });
    // The last state whole, left on the screen.
    run.keep_progress(progress_text(last_progress));

    return run.end([&] {
        // Reported under the recording's name, but not as EXIT_BAD_INPUT: that status promises an
        // unchanged board, and rows may already have been set.
        if (result.end == ReplayEnd::changed) {
            report(tools_common::escaped_path(request.file) + ": " + result.error);
            return EXIT_STATE_FILE;
        }
        const char *how = result.end == ReplayEnd::stopped ? "stopped after" : "played";
        const std::string file = tools_common::escaped_path(request.file);
        std::printf("%s %llu %s of %s\n", how, static_cast<unsigned long long>(result.rows_set),
                    result.rows_set == 1 ? "row" : "rows", file.c_str());
        // This count comes from the plan made before playing, so it does not depend on how many
        // rows were set.
        if ((*plan).relay_changes > 0) {
            std::printf("the recorded bench switched relays %llu times\n",
                        static_cast<unsigned long long>((*plan).relay_changes));
        }
        // printf() only fills a buffer, so a full disk or closed output may show only at this
        // flush.
        if (!output_flush_checked("tovrik-sim")) {
            return EXIT_OUTPUT_FAILED;
        }
        return EXIT_OK;
    });
}

} // namespace

Command add_play(CLI::App &tool)
{
    // The options write into this object during parsing, after add_play() has returned; the
    // action's share keeps it alive until run_play() reads it.
    auto request = std::make_shared<PlayRequest>();
    CLI::App *line =
        tool.add_subcommand("play", "replay a recording made by tovrik-io log (CSV or JSONL)\n"
                                    "into the board: each row sets the inputs and channel counts\n"
                                    "at its time; relays are not replayed");
    line->add_option("FILE", request->file, "the recording")->required();
    line->add_option("--speed", request->speed,
                     "1 as recorded (the default), 2 twice as fast, 0.5 half,\n"
                     "0 without waiting");
    line->add_flag("--loop", request->loop, "start again after the end, until Ctrl-C");
    line->add_option("--from", request->from,
                     "start at this time into the recording (90 s, 1:30,\n"
                     "1:02:03.5, 1500ms) or instant\n"
                     "(2026-12-22T21:30:00.123+01:00), from the row in force there");
    line->add_option("--to", request->to, "stop after the last row at or before this time");
    return {line, [request] { return run_play(*request); }};
}

} // namespace tovrik_sim
