// tovrik-sim as a technician uses it: the console runs in one terminal (a
// pseudo-terminal read through a terminal emulator), the tool is run beside
// it on the same state file, and the console's screen follows.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/run_tool.h"
#include "support/trace_text.h"

namespace
{

using test_support::Ended;
using test_support::Options;
using test_support::PtyScreen;
using test_support::read_file;

// Line 10 of the console: inputs 31..0, two blanks, relays 19..0.
std::string status_row(std::uint32_t inputs, std::uint32_t relays)
{
    std::string row;
    for (int n = 31; n >= 0; --n) {
        row += ((inputs >> n) & 1u) ? '1' : '0';
    }
    row += "  ";
    for (int n = 19; n >= 0; --n) {
        row += ((relays >> n) & 1u) ? '1' : '0';
    }
    return row;
}

class ToolBesideConsole : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");

    void SetUp() override { ASSERT_EQ(tool({"reset"}).status, 0); }

    Ended tool(const std::vector<std::string> &args)
    {
        const Ended run = test_support::run_tool(state, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }

    Options program(const std::vector<std::string> &argv)
    {
        return test_support::on_simulated_board(argv, state);
    }

    std::unique_ptr<PtyScreen> console()
    {
        auto screen = std::make_unique<PtyScreen>(program({TOVRIK_TEST_SIM}));
        EXPECT_TRUE(screen->wait_until([&] { return screen->line(23).ends_with("degC"); }))
            << screen->dump();
        return screen;
    }
};

TEST_F(ToolBesideConsole, ConsoleShowsWhatTheToolSets)
{
    auto screen = console();
    tool({"input", "7", "1"});
    EXPECT_TRUE(screen->wait_for_line(10, status_row(1u << 7, 0))) << screen->dump();
    tool({"inputs", "0x80000001"});
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0x80000001u, 0))) << screen->dump();
    tool({"analog", "4", "2.5V"});
    EXPECT_TRUE(screen->wait_for_line(17, " 4    2048  2.501")) << screen->dump();
    tool({"analog", "4", "0"});
    EXPECT_TRUE(screen->wait_for_line(17, " 4       0  0.000")) << screen->dump();
    const Ended temp = tool({"temp", "25"});
    EXPECT_EQ(temp.out, "channel 10 set to count 1379 (1.684 V), which shows 25.00 degC\n");
    EXPECT_TRUE(screen->wait_for_line(23, "10    1379  1.684   25.00 degC")) << screen->dump();

    // The tool sees the console and the relay the console switched.
    screen->send("S12\r");
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0x80000001u, 1u << 12))) << screen->dump();
    const Ended status = tool({"status"});
    EXPECT_NE(
        status.out.find("used by     " + std::to_string(screen->pid()) + " (tovrik-test-sim)\n"),
        std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("latched on: 12"), std::string::npos) << status.out;
}

TEST_F(ToolBesideConsole, ConsoleKeepsRedrawingUnderEachFault)
{
    auto screen = console();
    tool({"analog", "0", "819"});

    // No board: every read is all ones, and nothing latches.
    tool({"fault", "no-board"});
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0xFFFFFFFFu, 0))) << screen->dump();
    EXPECT_TRUE(screen->wait_for_line(13, " 0      -1  -0.001")) << screen->dump();
    EXPECT_TRUE(screen->wait_for_line(23, "10      -1  -0.001  999.99 degC")) << screen->dump();
    screen->send("S1\r"); // the console still takes commands and redraws
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0xFFFFFFFFu, 1u << 1))) << screen->dump();
    EXPECT_NE(tool({"status"}).out.find("latched on: none"), std::string::npos);

    // Stuck converter: the bounded waits give up, the inputs stay live.
    tool({"fault", "adc-stuck"});
    tool({"input", "3", "1"});
    EXPECT_TRUE(screen->wait_for_line(13, " 0    -32768  -40.010")) << screen->dump();
    EXPECT_TRUE(screen->wait_for_line(10, status_row(1u << 3, 1u << 1))) << screen->dump();

    tool({"fault", "none"});
    // The shorter line leaves the end of the longer one on the screen.
    EXPECT_TRUE(screen->wait_until([&] {
        return screen->line(13).starts_with(" 0     819  1.000");
    })) << screen->dump();
    screen->send("q");
    const auto end = screen->wait_exit();
    ASSERT_TRUE(end) << screen->dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

// Lines of a trace that summarise a transfer ending with `relays`.
std::size_t transfers_ending(const std::string &trace, const std::string &relays)
{
    std::size_t found = 0;
    for (std::size_t at = trace.find("relay transfer: "); at != std::string::npos;
         at = trace.find("relay transfer: ", at + 1)) {
        const std::size_t end = trace.find('\n', at);
        if (trace.compare(at, end - at, "relay transfer: 43 writes, relays on: " + relays) == 0) {
            ++found;
        }
    }
    return found;
}

TEST_F(ToolBesideConsole, TraceSummarisesTheConsolesRelayTransfer)
{
    auto screen = console();
    Options follow_options = program({TOVRIK_SIM_TOOL, "trace", "--follow", "--relays"});
    follow_options.stdout_path = dir.file("trace.out");
    PtyScreen follow(follow_options);
    // It starts from now: nothing from before it, and a line once it follows.
    ASSERT_TRUE(screen->wait_until([&] {
        return read_file(follow_options.stdout_path) ==
               "(following new relay transfers; Ctrl-C stops)\n";
    })) << read_file(follow_options.stdout_path);

    // One command, one transfer: the follower catches it although the
    // console redraws flat out.  Waits pump the console so that it never
    // blocks on its output.
    timespec sent{};
    ::clock_gettime(CLOCK_MONOTONIC, &sent);
    screen->send("S5\r");
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0, 1u << 5))) << screen->dump();
    EXPECT_TRUE(screen->wait_until([&] {
        return transfers_ending(read_file(follow_options.stdout_path), "5") == 1;
    })) << read_file(follow_options.stdout_path);
    timespec seen{};
    ::clock_gettime(CLOCK_MONOTONIC, &seen);
    // Its line starts with the time the transfer began, seconds since boot.
    const auto followed = test_support::traced_line(
        test_support::lines_of(read_file(follow_options.stdout_path)).back());
    ASSERT_TRUE(followed && !followed->mono.empty()) << read_file(follow_options.stdout_path);
    const std::string &mono = followed->mono;
    const long long began =
        std::stoll(mono) * 1000000 + std::stoll(mono.substr(mono.find('.') + 1));
    const auto micros = [](const timespec &t) {
        return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    };
    EXPECT_GE(began, micros(sent)) << mono;
    EXPECT_LE(began, micros(seen)) << mono;

    // A look at the trace long after it: the accesses listed are the
    // console's latest, and the transfer is still summarised.
    const Ended trace = tool({"trace"});
    EXPECT_EQ(transfers_ending(trace.out, "5"), 1u) << trace.out.substr(0, 2000);
    EXPECT_NE(trace.out.find("read  0x601 input data"), std::string::npos);
    EXPECT_NE(trace.out.find("earlier accesses no longer held"), std::string::npos);

    // Only the last lines, times first, their numbers right-aligned in one
    // column however many digits they have; a summary under its access has
    // "=" there.
    const Ended last = tool({"trace", "-n", "20"});
    ASSERT_EQ(last.status, 0) << last.err;
    std::istringstream lines(last.out);
    std::size_t listed = 0;
    std::optional<test_support::TracedLine> top;
    for (std::string line; std::getline(lines, line); ++listed) {
        const auto traced = test_support::traced_line(line);
        ASSERT_TRUE(traced && !traced->mono.empty()) << "no time: " << line;
        if (!top) {
            top = traced;
        }
        EXPECT_EQ(traced->mono_end, top->mono_end) << "out of column: " << line;
        const bool numbered = traced->number.find_first_not_of("0123456789") == std::string::npos &&
                              traced->number_end == top->number_end;
        const bool summary_under_its_access =
            traced->number == "=" && traced->number_end == top->number_end + 3;
        EXPECT_TRUE(numbered || summary_under_its_access) << "out of column: " << line;
    }
    EXPECT_EQ(listed, 20u) << last.out;

    screen->send("C5\r");
    EXPECT_TRUE(screen->wait_until([&] {
        return transfers_ending(read_file(follow_options.stdout_path), "none") >= 1;
    })) << read_file(follow_options.stdout_path);
    EXPECT_EQ(transfers_ending(read_file(follow_options.stdout_path), "5"), 1u);
    follow.kill(SIGINT);
    const auto end = follow.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

TEST_F(ToolBesideConsole, WatchFollowsTheBoardAndRestoresTheTerminal)
{
    struct Case {
        const char *name;
        void (*end_it)(PtyScreen &);
        const char *ends_with;
    };
    const Case cases[] = {
        {"q", [](PtyScreen &s) { s.send("q"); }, "exit 0"},
        {"Ctrl-C", [](PtyScreen &s) { s.send("\x03"); }, "signal 2"},
        {"Ctrl-\\", [](PtyScreen &s) { s.send("\x1c"); }, "signal 3"},
        {"SIGTERM", [](PtyScreen &s) { s.kill(SIGTERM); }, "signal 15"},
        {"hang-up", [](PtyScreen &s) { s.kill(SIGHUP); }, "signal 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tool({"reset"});
        const Options options = program({TOVRIK_SIM_TOOL, "watch"});
        PtyScreen watch(options);
        ASSERT_TRUE(watch.wait_for_line(4, "inputs  31..0  " + std::string(32, '0')))
            << watch.dump();
        tool({"input", "31", "1"});
        EXPECT_TRUE(watch.wait_for_line(4, "inputs  31..0  1" + std::string(31, '0')))
            << watch.dump();
        tool({"temp", "25"});
        EXPECT_TRUE(watch.wait_for_line(18, "10    1379  1.684   25.00 degC")) << watch.dump();
        c.end_it(watch);
        const auto end = watch.wait_exit();
        ASSERT_TRUE(end) << watch.dump();
        EXPECT_EQ(test_support::describe(*end).rfind(c.ends_with, 0), 0u)
            << test_support::describe(*end);
        EXPECT_TRUE(test_support::same_settings(watch.settings(), *options.settings));
        // Back on the main screen, with the cursor shown again.
        EXPECT_NE(watch.output().rfind("\x1b[?25h\x1b[?1049l"), std::string::npos);
        EXPECT_EQ(watch.line(4), "") << watch.dump();
    }
}

// Too few rows for the view: it says so rather than lose its title off the
// top, and draws the view whole again once the window is large enough.
TEST_F(ToolBesideConsole, WatchSaysWhenTheWindowIsTooSmallAndRepaintsOnResize)
{
    tool({"reset"});
    Options options = program({TOVRIK_SIM_TOOL, "watch"});
    options.rows = 15;
    PtyScreen watch(options);
    ASSERT_TRUE(watch.wait_until([&] {
        return watch.line(1).starts_with("Terminal 80x15 too small: needs 80x") &&
               watch.line(1).ends_with(" (q quits)");
    })) << watch.dump();

    watch.resize(40, 100);
    ASSERT_TRUE(watch.wait_until([&] { return watch.line(1).starts_with("tovrik-sim watch  "); }))
        << watch.dump();
    EXPECT_EQ(watch.line(4), "inputs  31..0  " + std::string(32, '0')) << watch.dump();

    watch.resize(10, 100);
    ASSERT_TRUE(watch.wait_until([&] {
        return watch.line(1).starts_with("Terminal 100x10 too small: needs 100x") &&
               watch.line(4).empty();
    })) << watch.dump();
    watch.send("q");
    const auto end = watch.wait_exit();
    ASSERT_TRUE(end) << watch.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    EXPECT_TRUE(test_support::same_settings(watch.settings(), *options.settings));
}

} // namespace
