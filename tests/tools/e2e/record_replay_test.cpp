// A bench recorded and replayed: tovrik-io-sim log records one board while
// tovrik-sim changes its inputs and a channel in a known pattern; tovrik-sim
// play replays the recording into a fresh board, where tovrik-io-sim monitor
// reports the input changes and tovrik-io-sim read the values at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/run_tool.h"
#include "tools/common/recording/reader.h"
#include "tools/common/recording/time.h"

namespace
{

using namespace std::chrono_literals;
using test_support::Ended;
using test_support::Options;
using test_support::PtyScreen;
using test_support::read_file;
using Clock = std::chrono::steady_clock;

// How far a replayed change may be from where the pattern put it, measured
// between one change and the next: the recorder looks every 20 ms, the
// monitor every 10 ms, and on a loaded machine either may run late.
constexpr std::chrono::milliseconds TOLERANCE = 250ms;
// Time between two steps of the pattern: far more than the tolerance, so
// every step is recorded and replayed as a change of its own.
constexpr std::chrono::milliseconds STEP = 600ms;

struct Step {
    std::uint32_t inputs;
    int count; // channel 3
};

// Several inputs at once, a single one, all of them, none; the channel's
// count negative, large, and back to 0.
const std::vector<Step> PATTERN = {
    {0x00000001, 100}, {0x80000001, -2048}, {0x0000FF00, 32767},
    {0xFFFFFFFF, 819}, {0x00000080, -1},    {0x00000000, 0},
};

std::string hex(std::uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

class RecordAndReplay : public ::testing::TestWithParam<const char *>
{
  protected:
    test_support::TempDir dir;
    std::string bench = dir.file("bench.state");
    std::string desk = dir.file("desk.state");

    Ended sim_tool(const std::string &state, const std::vector<std::string> &args)
    {
        const Ended run = test_support::run_tool(state, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }

    Options io(const std::string &state, const std::vector<std::string> &args)
    {
        Options options;
        options.argv = {TOVRIK_IO_SIM};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.env = {{"TOVRIK_SIM_STATE", state}};
        return options;
    }

    bool uses(const std::string &state, long pid)
    {
        sim::SimBoard board;
        EXPECT_TRUE(board.open(state, sim::OpenMode::existing).ok());
        return board.snapshot().used_by(pid);
    }
};

// Waits for a condition that no output of the program announces (a file
// growing, a hold taken), looking every few ms and keeping the program's
// terminal drained.
bool poll_until(PtyScreen &program, const std::function<bool()> &done,
                std::chrono::milliseconds deadline = 10s)
{
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        program.wait_until([] { return false; }, 0ms);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A change the monitor reported: its time and the input word after it.
struct Seen {
    std::int64_t time_ns;
    std::uint32_t inputs;
};

// Monitor lines ("TIME input N LEVEL") folded into input words; lines within
// 150 ms of each other are one change (the recorder or the monitor may read
// the 32 inputs while the word is being set, and then see it in two looks).
std::vector<Seen> input_changes(const std::string &monitor_output)
{
    std::vector<Seen> changes;
    std::uint32_t inputs = 0;
    std::istringstream lines(monitor_output);
    std::string time, what;
    int number = 0, level = 0;
    while (lines >> time >> what >> number >> level) {
        if (what != "input") {
            continue;
        }
        const auto at = recording::parse_recording_time(time);
        EXPECT_TRUE(at) << at.error;
        inputs = level ? inputs | (1u << number) : inputs & ~(1u << number);
        if (!changes.empty() && *at - changes.back().time_ns < 150'000'000) {
            changes.back().inputs = inputs;
        } else {
            changes.push_back({*at, inputs});
        }
    }
    return changes;
}

TEST_P(RecordAndReplay, TheReplayShowsTheSameValuesInTheSameOrderAtTheSameIntervals)
{
    const std::string format = GetParam();
    const std::string recording = dir.file("bench." + format);
    sim_tool(bench, {"reset"});
    sim_tool(desk, {"reset"});

    // Record the bench while the pattern is played on it by hand.
    PtyScreen recorder(
        io(bench, {"log", "--interval", "20", "--format", format, "--output", recording}));
    ASSERT_TRUE(poll_until(recorder, [&] {
        const std::string text = read_file(recording);
        return std::count(text.begin(), text.end(), '\n') >= 5;
    })) << recorder.dump();
    // Each word is set some time while its tovrik-sim runs: between `from`
    // and `to`, which bound how far the intervals can be known.
    struct Window {
        Clock::time_point from, to;
    };
    std::vector<Window> set_in;
    for (const Step &step : PATTERN) {
        std::this_thread::sleep_for(STEP);
        const Clock::time_point from = Clock::now();
        sim_tool(bench, {"inputs", hex(step.inputs)});
        set_in.push_back({from, Clock::now()});
        sim_tool(bench, {"analog", "3", std::to_string(step.count)});
    }
    std::this_thread::sleep_for(STEP);
    recorder.send("\x03");
    const auto recorded = recorder.wait_exit();
    ASSERT_TRUE(recorded) << recorder.dump();
    ASSERT_EQ(test_support::describe(*recorded), "exit 0") << recorder.dump();

    // Replay it into the fresh desk board with the monitor watching; the
    // channel is followed through the desk's own state as the rows are set.
    Options monitor_options = io(desk, {"monitor"});
    monitor_options.stdout_path = dir.file("monitor.out");
    PtyScreen monitor(monitor_options);
    ASSERT_TRUE(poll_until(monitor, [&] { return uses(desk, monitor.pid()); })) << monitor.dump();
    Options play_options;
    play_options.argv = {TOVRIK_SIM_TOOL, "play", recording};
    play_options.env = {{"TOVRIK_SIM_STATE", desk}};
    play_options.stdout_path = dir.file("play.out");
    PtyScreen player(play_options);
    std::vector<int> counts_seen;
    {
        sim::SimBoard board;
        ASSERT_TRUE(board.open(desk, sim::OpenMode::existing).ok());
        while (player.running()) {
            const int count = static_cast<std::int16_t>(board.snapshot().counts[3]);
            if (counts_seen.empty() || counts_seen.back() != count) {
                counts_seen.push_back(count);
            }
            player.wait_until([] { return false; }, 0ms);
            std::this_thread::sleep_for(2ms);
        }
    }
    const auto played = player.wait_exit();
    ASSERT_TRUE(played);
    EXPECT_EQ(test_support::describe(*played), "exit 0") << player.dump();
    EXPECT_EQ(read_file(play_options.stdout_path).rfind("played ", 0), 0u)
        << read_file(play_options.stdout_path);
    monitor.send("\x03");
    const auto watched = monitor.wait_exit();
    ASSERT_TRUE(watched) << monitor.dump();
    EXPECT_EQ(test_support::describe(*watched), "exit 0");

    // The same input words in the same order, a step apart as when they were set.
    const std::vector<Seen> changes = input_changes(read_file(monitor_options.stdout_path));
    ASSERT_EQ(changes.size(), PATTERN.size()) << read_file(monitor_options.stdout_path);
    for (std::size_t n = 0; n < PATTERN.size(); ++n) {
        EXPECT_EQ(hex(changes[n].inputs), hex(PATTERN[n].inputs)) << "change " << n;
        if (n == 0) {
            continue;
        }
        const auto replayed = std::chrono::nanoseconds(changes[n].time_ns - changes[n - 1].time_ns);
        const auto middle = [&](std::size_t k) {
            return set_in[k].from + (set_in[k].to - set_in[k].from) / 2;
        };
        const auto original = middle(n) - middle(n - 1);
        const auto unknown =
            (set_in[n].to - set_in[n].from + set_in[n - 1].to - set_in[n - 1].from) / 2;
        EXPECT_LE(std::chrono::abs(replayed - original), TOLERANCE + unknown)
            << "change " << n << ": " << replayed.count() / 1'000'000
            << " ms after the one before, set "
            << std::chrono::duration_cast<std::chrono::milliseconds>(original).count()
            << " ms after it";
    }
    std::vector<int> pattern_counts = {0};
    for (const Step &step : PATTERN) {
        pattern_counts.push_back(step.count);
    }
    EXPECT_EQ(counts_seen, pattern_counts);

    // What the driver reads from the desk at the end is the bench's last state.
    Options read_options = io(desk, {"read", "--json"});
    read_options.stdout_path = dir.file("read.out");
    PtyScreen read(read_options);
    const auto read_end = read.wait_exit();
    ASSERT_TRUE(read_end) << read.dump();
    ASSERT_EQ(test_support::describe(*read_end), "exit 0") << read.dump();
    const std::string read_out = read_file(read_options.stdout_path);
    const auto sample = recording::parse_sample(recording::RecordingFormat::jsonl, read_out);
    ASSERT_TRUE(sample) << sample.error << "\n" << read_out;
    EXPECT_EQ(hex(sample.value->inputs), hex(PATTERN.back().inputs));
    EXPECT_EQ(static_cast<std::int16_t>(sample.value->counts[3]), PATTERN.back().count);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RecordAndReplay, ::testing::Values("csv", "jsonl"));

} // namespace
