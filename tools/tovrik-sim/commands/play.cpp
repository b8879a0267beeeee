#include "commands/play.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <tuple>

#include "commands/commands.h"
#include "os/output_check.h"
#include "recording_file.h"
#include "replay_clock.h"
#include "replay_player.h"
#include "sim/sim_control.h"
#include "tools/common/progress_line.h"
#include "tools/common/tool_text.h"

namespace tovrik_sim
{
namespace
{

constexpr std::int64_t NS_PER_S = 1'000'000'000;
constexpr std::chrono::milliseconds PROGRESS_EVERY{200};
constexpr std::int64_t FILE_CHECK_EVERY_NS = 100'000'000;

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
    if (p.pass > 1) {
        line += "  pass " + std::to_string(p.pass);
    }
    return line;
}

} // namespace

int command_play(const PlayRequest &request)
{
    const auto speed = parse_speed(request.speed);
    if (!speed) {
        report("--speed " + tools_common::quoted(request.speed) +
               " is not a number 0 or above (1 as recorded, 2 twice as fast, 0 without waiting)");
        return EXIT_BAD_INPUT;
    }
    ReplayRange range;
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
    const Parsed<ReplayPlan> plan = check_recording(recording, range);
    if (!plan) {
        report(tools_common::escaped_path(request.file) + ": " + plan.error);
        return EXIT_BAD_INPUT;
    }

    sim::SimBoard board;
    if (const sim::SimStatus status = board.open(sim::state_path_from_env(), sim::OpenMode::create);
        !status.ok()) {
        report(status.message);
        return EXIT_STATE_FILE;
    }

    SignalClock clock;
    tools_common::ProgressLine progress_line(PROGRESS_EVERY);
    ReplayProgress last_progress{};
    ReplayOptions options;
    options.speed = *speed;
    options.loop = request.loop;
    if (isatty(STDERR_FILENO)) {
        options.progress = [&](const ReplayProgress &p) {
            last_progress = p;
            if (progress_line.due()) {
                progress_line.draw(progress_text(p));
            }
        };
    }
    // A state file cut short, removed or replaced under play takes no more
    // rows: play ends saying so rather than report rows set into nothing.
    // Looked at now and then before a row, and once more at the end.
    std::string lost;
    std::int64_t next_check_ns = 0;
    const auto board_lost = [&] {
        if (const sim::SimStatus whole = board.check(); !whole.ok()) {
            lost = whole.message;
        }
        return !lost.empty();
    };
    const ReplayResult result = replay(recording, *plan, options, clock, [&](const Sample &sample) {
        if (const std::int64_t now = clock.now_ns(); now >= next_check_ns) {
            next_check_ns = now + FILE_CHECK_EVERY_NS;
            if (board_lost()) {
                clock.stop();
                return;
            }
        }
        board.set_inputs(sample.inputs);
        for (unsigned ch = 0; ch < RECORDING_CHANNELS; ++ch) {
            (void)board.set_count(ch, sample.counts[ch]);
        }
    });
    if (progress_line.drawn()) {
        // The last state whole, left on the screen.
        progress_line.draw(progress_text(last_progress));
        progress_line.end();
    }

    if (!lost.empty() || board_lost()) {
        report(lost);
        return EXIT_STATE_FILE;
    }
    if (result.end == ReplayEnd::changed) {
        report(tools_common::escaped_path(request.file) + ": " + result.error);
        return EXIT_STATE_FILE;
    }
    const char *how = result.end == ReplayEnd::stopped ? "stopped after" : "played";
    const std::string file = tools_common::escaped_path(request.file);
    std::printf("%s %llu %s of %s\n", how, static_cast<unsigned long long>(result.rows_set),
                result.rows_set == 1 ? "row" : "rows", file.c_str());
    if ((*plan).relay_changes > 0) {
        std::printf("the recorded bench switched relays %llu times\n",
                    static_cast<unsigned long long>((*plan).relay_changes));
    }
    if (!output_flush_checked("tovrik-sim")) {
        return EXIT_OUTPUT_FAILED;
    }
    return EXIT_OK;
}

} // namespace tovrik_sim
