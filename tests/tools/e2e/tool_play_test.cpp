// tovrik-sim play on a terminal: the console follows a recording played into
// its board, progress shows on the player's terminal, --loop starts over, and
// Ctrl-C stops at once with the board as the last row left it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/recording_text.h"
#include "support/run_tool.h"

namespace
{

using namespace std::chrono_literals;
using test_support::Options;
using test_support::PtyScreen;
using test_support::RecordedRow;
using test_support::time_after;

class PlayOnATerminal : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");

    void SetUp() override { ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0); }

    std::string recording(const std::vector<RecordedRow> &rows)
    {
        const std::string path = dir.file("bench.csv");
        std::ofstream(path, std::ios::binary) << test_support::csv_recording(rows);
        return path;
    }

    Options program(const std::vector<std::string> &argv)
    {
        return test_support::on_simulated_board(argv, state);
    }

    sim::Snapshot board()
    {
        sim::SimBoard b;
        EXPECT_TRUE(b.open(state, sim::OpenMode::existing).ok());
        return b.snapshot();
    }
};

// The screen's text, rows joined, for finding a piece anywhere on it.
std::string all_text(const PtyScreen &screen)
{
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        text += screen.line(row) + "\n";
    }
    return text;
}

TEST_F(PlayOnATerminal, TheConsoleShowsWhatIsPlayedIntoItsBoard)
{
    PtyScreen console(program({TOVRIK_TEST_SIM}));
    ASSERT_TRUE(console.wait_until([&] { return console.line(23).ends_with("degC"); }))
        << console.dump();
    const std::string file = recording({
        {time_after(0), 0x00000001, 0, {100}},
        {time_after(300), 0x80000003, 0x01000, {2048, 0, 0, 0, 819, 0, 0, 0, 0, 0, 1379}},
    });
    PtyScreen player(program({TOVRIK_SIM_TOOL, "play", file}));
    EXPECT_TRUE(console.wait_for_line(10, "10000000000000000000000000000011  00000000000000000000"))
        << console.dump();
    EXPECT_TRUE(console.wait_for_line(13, " 0    2048  2.501")) << console.dump();
    EXPECT_TRUE(console.wait_for_line(17, " 4     819  1.000")) << console.dump();
    EXPECT_TRUE(console.wait_for_line(23, "10    1379  1.684   25.00 degC")) << console.dump();
    const auto end = player.wait_exit();
    ASSERT_TRUE(end) << player.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    // The last progress line stays, then what was played.
    EXPECT_EQ(player.line(1).substr(0, 8), "elapsed ");
    EXPECT_NE(player.line(1).find("row 2 of 2  at 0:00.3 of 0:00.3"), std::string::npos)
        << player.dump();
    EXPECT_EQ(player.line(2), "played 2 rows of " + file);
    EXPECT_EQ(player.line(3), "the recorded bench switched relays 1 times");
    console.send("q");
    EXPECT_TRUE(console.wait_exit());
}

TEST_F(PlayOnATerminal, CtrlCStopsAtOnceAndLeavesTheLastRowSet)
{
    // The third row is an hour away: only a wait that wakes on the signal
    // ends within the deadline.
    const std::string file = recording({
        {time_after(0), 0x00000001, 0, {1}},
        {time_after(200), 0x00000002, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {time_after(3'600'000), 0x00000003, 0, {3}},
    });
    const struct {
        const char *name;
        void (*stop)(PtyScreen &);
        bool screen_after; // the terminal is still there to read
        const char *ends;
    } cases[] = {
        {"Ctrl-C", [](PtyScreen &s) { s.send("\x03"); }, true, "exit 0"},
        {"SIGTERM", [](PtyScreen &s) { s.kill(SIGTERM); }, true, "exit 0"},
        // Its summary then has nowhere to go, which a tool reports with 1.
        {"hang-up", [](PtyScreen &s) { s.close_master(); }, false, "exit 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0);
        PtyScreen player(program({TOVRIK_SIM_TOOL, "play", file}));
        ASSERT_TRUE(player.wait_until([&] {
            return player.line(1).find("row 2 of 3") != std::string::npos;
        })) << player.dump();
        EXPECT_NE(player.line(1).find("of 1:00:00.0"), std::string::npos) << player.dump();
        c.stop(player);
        const auto end = player.wait_exit(5s);
        ASSERT_TRUE(end) << "still playing after the stop\n" << player.dump();
        EXPECT_EQ(test_support::describe(*end), c.ends);
        if (c.screen_after) {
            EXPECT_NE(all_text(player).find("stopped after 2 rows of " + file), std::string::npos)
                << player.dump();
        }
        const sim::Snapshot b = board();
        EXPECT_EQ(b.inputs, 2u);
        for (std::size_t ch = 0; ch < 11; ++ch) {
            EXPECT_EQ(b.counts[ch], 2) << ch;
        }
    }
}

TEST_F(PlayOnATerminal, AStateFileLostUnderPlayEndsItWithOneLineAndStatusOne)
{
    // The third row is an hour away: the file is lost while play waits for
    // it, and Ctrl-C then ends the wait.  Rows set into a lost file never
    // reached a board, so play must not say it played them.
    const std::string file = recording({
        {time_after(0), 0x00000001, 0, {1}},
        {time_after(200), 0x00000002, 0, {2}},
        {time_after(3'600'000), 0x00000003, 0, {3}},
    });
    const struct {
        const char *name;
        void (*lose)(const std::string &);
        const char *says;
    } cases[] = {
        {"cut short", [](const std::string &s) { ASSERT_EQ(::truncate(s.c_str(), 0), 0); },
         "cut short while in use"},
        {"removed", [](const std::string &s) { ASSERT_EQ(::unlink(s.c_str()), 0); },
         "removed while in use"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(state.c_str());
        ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0);
        Options wide = program({TOVRIK_SIM_TOOL, "play", file});
        wide.cols = 400; // the message on one screen line
        PtyScreen player(wide);
        ASSERT_TRUE(player.wait_until([&] {
            return player.line(1).find("row 2 of 3") != std::string::npos;
        })) << player.dump();
        c.lose(state);
        player.send("\x03");
        const auto end = player.wait_exit();
        ASSERT_TRUE(end) << player.dump();
        EXPECT_EQ(test_support::describe(*end), "exit 1");
        EXPECT_TRUE(player.line(2).starts_with("tovrik-sim: simulated board state file " + state +
                                               ": " + c.says))
            << player.dump();
        EXPECT_EQ(player.line(3), "") << "one line, and nothing said of rows played";
    }
}

// Rows every 50 ms for 10 s go on after the state file is removed: play
// looks at the file several times a second, so it ends long before the last
// row, where one that looked every ten seconds would play them all.
TEST_F(PlayOnATerminal, PlayNoticesARemovedStateFileBetweenRows)
{
    std::vector<RecordedRow> rows;
    for (int row = 0; row < 200; ++row) {
        rows.push_back({time_after(row * 50), static_cast<std::uint32_t>(row), 0, {0}});
    }
    Options wide = program({TOVRIK_SIM_TOOL, "play", recording(rows)});
    wide.cols = 400; // the message on one screen line
    PtyScreen player(wide);
    ASSERT_TRUE(player.wait_until([&] {
        return player.line(1).find(" of 200 ") != std::string::npos;
    })) << player.dump();
    ASSERT_EQ(::unlink(state.c_str()), 0);
    const auto end = player.wait_exit();
    ASSERT_TRUE(end) << player.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 1");
    EXPECT_EQ(player.line(1).find("row 200 of 200"), std::string::npos) << player.dump();
    EXPECT_TRUE(player.line(2).starts_with("tovrik-sim: simulated board state file " + state +
                                           ": removed while in use"))
        << player.dump();
}

TEST_F(PlayOnATerminal, ProgressInANarrowWindowStaysOnOneLine)
{
    // "elapsed 0:00.2  row 2 of 3  at 0:00.2 of 1:00:00.0" is wider than 40
    // columns: a wrapped line would leave a copy behind on each rewrite.
    const std::string file = recording({
        {time_after(0), 0x00000001, 0, {1}},
        {time_after(200), 0x00000002, 0, {2}},
        {time_after(3'600'000), 0x00000003, 0, {3}},
    });
    Options narrow = program({TOVRIK_SIM_TOOL, "play", file});
    narrow.cols = 40;
    PtyScreen player(narrow);
    // Several rewrites while it waits for the third row.
    ASSERT_TRUE(player.wait_until([&] { return player.line(1).starts_with("elapsed 0:01"); }))
        << player.dump();
    EXPECT_NE(player.line(1).find("row 2 of 3"), std::string::npos) << player.dump();
    EXPECT_EQ(player.line(2), "") << player.dump();
    player.send("\x03"); // its echo, ^C, fits after the line as well
    const auto end = player.wait_exit();
    ASSERT_TRUE(end) << player.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    EXPECT_EQ(player.line(2).substr(0, 14), "stopped after ") << player.dump();
}

TEST_F(PlayOnATerminal, LoopPlaysTheRecordingAgainUntilCtrlC)
{
    // Three rows 300 ms apart, a pass of 900 ms: the board is watched until
    // it has gone through them twice in order.
    const std::string file = recording({
        {time_after(0), 0x00000001, 0, {}},
        {time_after(300), 0x00000002, 0, {}},
        {time_after(600), 0x00000004, 0, {}},
    });
    PtyScreen player(program({TOVRIK_SIM_TOOL, "play", "--loop", file}));
    sim::SimBoard b;
    ASSERT_TRUE(b.open(state, sim::OpenMode::existing).ok());
    std::vector<std::uint32_t> seen;
    const std::vector<std::uint32_t> two_passes = {1, 2, 4, 1, 2, 4};
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (seen.size() < two_passes.size() && std::chrono::steady_clock::now() < deadline) {
        const std::uint32_t inputs = b.snapshot().inputs;
        if (inputs != 0 && (seen.empty() || seen.back() != inputs)) {
            seen.push_back(inputs);
        }
        player.wait_until([] { return false; }, 0ms); // keep its terminal drained
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(seen, two_passes);
    EXPECT_TRUE(player.wait_until([&] {
        return player.line(1).find("pass ") != std::string::npos;
    })) << player.dump();
    player.send("\x03");
    const auto end = player.wait_exit();
    ASSERT_TRUE(end) << player.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

} // namespace
