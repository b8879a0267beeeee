// The test console program, run as a technician runs it: on the simulated
// board, in an 80x25 terminal, read through a terminal emulator.  Each test
// has its own simulated board (state file) and sets its inputs and counts
// through the board's control library while the console runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"

namespace
{

using test_support::Options;
using test_support::PtyScreen;

const char *const HEADER[9] = {
    "Tovrik Test Program",
    "Driver version is 1.2",
    "",
    "Enter Sxx<enter> or Cxx<enter> to set or clear relays (xx=0-19)",
    "",
    "             Inputs                      Outputs",
    "3322222222221111111111            1111111111",
    "10987654321098765432109876543210  98765432109876543210",
    "--------------------------------  --------------------",
};

// Line 10 as the console draws it: inputs 31..0, two blanks, relays 19..0.
std::string status_row(std::uint32_t inputs, std::uint32_t relays)
{
    std::string row;
    for (int n = 31; n >= 0; --n) {
        row += ((inputs >> n) & 1u) != 0 ? '1' : '0';
    }
    row += "  ";
    for (int n = 19; n >= 0; --n) {
        row += ((relays >> n) & 1u) != 0 ? '1' : '0';
    }
    return row;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings no terminal starts with, so that a console that leaves its own
// (or a default) behind is caught.
termios distinctive_settings()
{
    termios settings = test_support::fresh_settings();
    settings.c_cc[VERASE] = 0x08;
    settings.c_cc[VKILL] = 0x0B;
    settings.c_iflag |= IXANY | IUTF8;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    return settings;
}

class Console : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char &c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = ::testing::TempDir() + "tovrik-e2e-" + name + "-" + std::to_string(::getpid());
        state_path_ = path_ + ".state";
        std::remove(state_path_.c_str());
        sim::SimStatus opened = board_.open(state_path_, sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
    }

    void TearDown() override
    {
        std::remove(state_path_.c_str());
        for (const std::string &file : scratch_) {
            std::remove(file.c_str());
        }
    }

    Options console_options() const
    {
        Options options;
        options.argv = {TOVRIK_TEST_SIM};
        options.env = {{"TOVRIK_SIM_STATE", state_path_}};
        options.settings = distinctive_settings();
        return options;
    }

    std::string scratch_file(const std::string &suffix)
    {
        scratch_.push_back(path_ + suffix);
        return scratch_.back();
    }

    std::unique_ptr<PtyScreen> start(const Options &options)
    {
        return std::make_unique<PtyScreen>(options);
    }
    std::unique_ptr<PtyScreen> start() { return start(console_options()); }

    // Waits until the console has drawn its header and a first status block.
    static bool wait_for_start(PtyScreen &screen)
    {
        return screen.wait_until(
            [&] { return screen.line(1) == HEADER[0] && screen.line(23).ends_with("degC"); });
    }

    // Waits on the simulated board while the console keeps drawing.
    bool wait_for_board(PtyScreen &screen, const std::function<bool(const sim::Snapshot &)> &done)
    {
        return screen.wait_until([&] { return done(board_.snapshot()); });
    }

    std::string path_;
    std::string state_path_;
    std::vector<std::string> scratch_;
    sim::SimBoard board_;
};

TEST_F(Console, DrawsTheHeaderAndAZeroStatusRowOnAFreshBoard)
{
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(screen->line(n), HEADER[n - 1]) << "line " << n;
    }
    EXPECT_EQ(screen->line(10), status_row(0, 0));
    EXPECT_EQ(screen->line(11), "");
    EXPECT_EQ(screen->line(12), "Ch  Counts  Volts");
    EXPECT_EQ(screen->line(24), "");
    EXPECT_EQ(screen->line(25), "");
}

TEST_F(Console, StatusRowFollowsTheInputsLive)
{
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    const std::uint32_t patterns[] = {0x00000001u, 0x80000000u, 0xA5F0000Fu, 0xFFFFFFFFu, 0u};
    for (std::uint32_t inputs : patterns) {
        SCOPED_TRACE(inputs);
        board_.set_inputs(inputs);
        EXPECT_TRUE(screen->wait_for_line(10, status_row(inputs, 0))) << screen->dump();
    }
    // Input 0 stands in column 32, input 31 in column 1.
    ASSERT_TRUE(board_.set_input(0, true).ok());
    ASSERT_TRUE(screen->wait_until([&] { return screen->cell(10, 32) == '1'; })) << screen->dump();
    EXPECT_EQ(screen->cell(10, 1), '0');
}

TEST_F(Console, ChannelTableShowsCountsVoltsAndTemperature)
{
    struct Channel {
        unsigned channel;
        std::uint16_t count;
        const char *line;
    };
    const Channel channels[] = {
        {0, 0, " 0       0  0.000"},
        {1, 819, " 1     819  1.000"},
        {2, 4095, " 2    4095  5.000"},
        {3, 12345, " 3    12345  15.073"}, // wider fields push the line right
        {4, 0xFFFF, " 4      -1  -0.001"},
        {5, 0x8000, " 5    -32768  -40.010"},
        {6, 1, " 6       1  0.001"},
        {7, 2048, " 7    2048  2.501"},
        {8, 100, " 8     100  0.122"},
        {9, 3000, " 9    3000  3.663"},
        {10, 1638, "10    1638  2.000   33.41 degC"},
    };
    for (const Channel &c : channels) {
        ASSERT_TRUE(board_.set_count(c.channel, c.count).ok());
    }
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    for (const Channel &c : channels) {
        EXPECT_EQ(screen->line(13 + static_cast<int>(c.channel)), c.line);
    }

    // Counts are read live.
    ASSERT_TRUE(board_.set_count(10, 819).ok());
    EXPECT_TRUE(screen->wait_for_line(23, "10     819  1.000    7.81 degC")) << screen->dump();
    ASSERT_TRUE(board_.set_count(10, 61).ok());
    EXPECT_TRUE(screen->wait_for_line(23, "10      61  0.074  999.99 degC")) << screen->dump();
}

// A line that comes out shorter than on the pass before keeps nothing of the
// longer one: no stale digit is left to be read as part of a value.
TEST_F(Console, AShorterLineLeavesNothingOfTheLongerOne)
{
    ASSERT_TRUE(board_.set_count(3, 12345).ok());
    ASSERT_TRUE(board_.set_count(4, 0x8000).ok());
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    ASSERT_TRUE(screen->wait_for_line(17, " 4    -32768  -40.010")) << screen->dump();
    ASSERT_TRUE(board_.set_count(3, 5).ok());
    ASSERT_TRUE(board_.set_count(4, 0).ok());
    EXPECT_TRUE(screen->wait_for_line(16, " 3       5  0.006")) << screen->dump();
    EXPECT_TRUE(screen->wait_for_line(17, " 4       0  0.000")) << screen->dump();

    // Every channel and the temperature widen while the converter is stuck,
    // and shrink back when it answers again.
    board_.set_fault(sim::Fault::adc_stuck);
    ASSERT_TRUE(screen->wait_for_line(23, "10    -32768  -40.010  999.99 degC")) << screen->dump();
    board_.set_fault(sim::Fault::none);
    // A pass under way when the fault went may still show some stuck counts;
    // the next ones show none.
    const auto all_shrunk = [&] {
        for (int channel = 0; channel < 10; ++channel) {
            const char *reading = channel == 3 ? "       5  0.006" : "       0  0.000";
            if (screen->line(13 + channel) != " " + std::to_string(channel) + reading) {
                return false;
            }
        }
        return screen->line(23) == "10       0  0.000  999.99 degC";
    };
    EXPECT_TRUE(screen->wait_until(all_shrunk)) << screen->dump();
}

TEST_F(Console, SetCommandShowsTheRelayAndTheBoardLatchesIt)
{
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    screen->send("S");
    screen->send("1");
    screen->send("2");
    screen->send("\r");
    ASSERT_TRUE(screen->wait_for_line(10, status_row(0, 1u << 12))) << screen->dump();
    EXPECT_EQ(screen->cell(10, 42), '1');
    ASSERT_TRUE(wait_for_board(
        *screen, [](const sim::Snapshot &s) { return s.relay_outputs == (1u << 12); }))
        << "relays latched: " << board_.snapshot().relay_outputs;
    EXPECT_EQ(screen->line(4), HEADER[3]) << "typed keys must not be echoed";

    screen->send("c12\r");
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0, 0))) << screen->dump();
    EXPECT_TRUE(
        wait_for_board(*screen, [](const sim::Snapshot &s) { return s.relay_outputs == 0; }));
}

TEST_F(Console, RelayLeftOnByAnEarlierRunShowsZeroAndIsSentAgain)
{
    {
        auto earlier = start();
        ASSERT_TRUE(wait_for_start(*earlier)) << earlier->dump();
        earlier->send("S5\r");
        ASSERT_TRUE(earlier->wait_for_line(10, status_row(0, 1u << 5))) << earlier->dump();
        earlier->send("q");
        auto end = earlier->wait_exit();
        ASSERT_TRUE(end && !end->signaled() && end->status == 0) << earlier->dump();
    }
    ASSERT_EQ(board_.snapshot().relay_outputs, 1u << 5);
    // The board drops its relays (the shadow in the BIOS data area keeps
    // relay 5), so only a fresh transfer can bring relay 5 back.
    sim_store(board_.state()->relay_outputs, 0u);

    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    EXPECT_EQ(screen->line(10), status_row(0, 0));
    screen->send("S12\r");
    ASSERT_TRUE(screen->wait_for_line(10, status_row(0, 1u << 12))) << screen->dump();
    EXPECT_TRUE(wait_for_board(
        *screen,
        [](const sim::Snapshot &s) { return s.relay_outputs == ((1u << 5) | (1u << 12)); }))
        << "relays latched: " << board_.snapshot().relay_outputs;
}

TEST_F(Console, QuitKeysLeaveTheCursorBelowTheBlockAndExitZero)
{
    struct Case {
        const char *name;
        const char *keys;
    };
    const Case cases[] = {{"q", "q"}, {"Q", "Q"}, {"PgDn", "\x1b[6~"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Options options = console_options();
        options.rows = 30; // room below line 24, so the 18 lines down are seen whole
        auto screen = start(options);
        ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
        screen->send(c.keys);
        auto end = screen->wait_exit();
        ASSERT_TRUE(end) << screen->dump();
        EXPECT_FALSE(end->signaled()) << test_support::describe(*end);
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(screen->cursor(), (test_support::Cursor{28, 1})) << screen->dump();
        EXPECT_EQ(screen->line(1), HEADER[0]);
        EXPECT_TRUE(test_support::same_settings(screen->settings(), *options.settings));
    }
}

// Every way out that puts the terminal back also leaves the cursor where Q
// does, below the block, so the shell's prompt never lands on it.
TEST_F(Console, InterruptTerminationHangUpAndCrashRestoreTheTerminalBelowTheBlock)
{
    struct Case {
        const char *name;
        void (*end_it)(PtyScreen &);
        int signal;
    };
    const Case cases[] = {
        {"Ctrl-C", [](PtyScreen &s) { s.send("\x03"); }, SIGINT},
        {"SIGTERM", [](PtyScreen &s) { s.kill(SIGTERM); }, SIGTERM},
        {"SIGHUP", [](PtyScreen &s) { s.kill(SIGHUP); }, SIGHUP},
        {"SIGQUIT", [](PtyScreen &s) { s.kill(SIGQUIT); }, SIGQUIT},
        {"crash", [](PtyScreen &s) { s.kill(SIGSEGV); }, SIGSEGV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Options options = console_options();
        options.rows = 30; // as for Q: room below line 24
        auto screen = start(options);
        ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
        screen->send("S3\r"); // the relay keeps its state when the program is ended
        ASSERT_TRUE(screen->wait_for_line(10, status_row(0, 1u << 3))) << screen->dump();
        c.end_it(*screen);
        auto end = screen->wait_exit();
        ASSERT_TRUE(end) << screen->dump();
        EXPECT_TRUE(end->signaled() && end->signal == c.signal) << test_support::describe(*end);
        EXPECT_TRUE(test_support::same_settings(screen->settings(), *options.settings));
        EXPECT_EQ(board_.snapshot().relay_outputs, 1u << 3);
        EXPECT_EQ(screen->cursor(), (test_support::Cursor{28, 1})) << screen->dump();
        EXPECT_EQ(screen->line(10), status_row(0, 1u << 3)) << screen->dump();
    }
}

// A terminal too small for the screen is refused before anything is
// touched: one line naming both sizes, status 1, the terminal as it was.
TEST_F(Console, TerminalSmallerThan80x24IsRefusedUntouched)
{
    struct Case {
        int rows;
        int cols;
        bool runs;
    };
    const Case cases[] = {{15, 60, false}, {23, 80, false}, {24, 79, false}, {24, 80, true}};
    for (const Case &c : cases) {
        const std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        SCOPED_TRACE(size);
        Options options = console_options();
        options.rows = c.rows;
        options.cols = c.cols;
        options.stderr_path = scratch_file(".err");
        auto screen = start(options);
        if (c.runs) {
            EXPECT_TRUE(wait_for_start(*screen)) << screen->dump();
            screen->send("q");
            const auto end = screen->wait_exit();
            ASSERT_TRUE(end);
            EXPECT_EQ(test_support::describe(*end), "exit 0");
            EXPECT_EQ(screen->cursor(), (test_support::Cursor{24, 1}));
            continue;
        }
        const auto end = screen->wait_exit();
        ASSERT_TRUE(end) << screen->dump();
        EXPECT_EQ(test_support::describe(*end), "exit 1");
        const std::string message = file_text(options.stderr_path);
        EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
        EXPECT_NE(message.find("is " + size), std::string::npos) << message;
        EXPECT_NE(message.find("needs at least 80x24"), std::string::npos) << message;
        EXPECT_EQ(screen->output(), "") << "the terminal was written to";
        EXPECT_TRUE(test_support::same_settings(screen->settings(), *options.settings));
        EXPECT_TRUE(board_.snapshot().users.empty()) << "the board was claimed";
    }
}

// After a resize the whole screen is drawn again.  While the window is too
// small one line says so, keys still count and Q still quits; widened again,
// header and block are whole, with no trace of what went before.
TEST_F(Console, ResizedWindowIsDrawnWholeAndATooSmallOneSaysSo)
{
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();

    screen->resize(25, 50);
    ASSERT_TRUE(screen->wait_for_line(1, "Terminal 50x25 too small: needs 80x24 (q quits)"))
        << screen->dump();
    screen->send("S5\r");
    for (int n = 2; n <= 25; ++n) {
        EXPECT_EQ(screen->line(n), "") << "line " << n << "\n" << screen->dump();
    }

    screen->resize(50, 200);
    ASSERT_TRUE(screen->wait_until([&] {
        return screen->line(1) == HEADER[0] && screen->line(23).ends_with("degC");
    })) << screen->dump();
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(screen->line(n), HEADER[n - 1]) << "line " << n;
    }
    EXPECT_TRUE(screen->wait_for_line(10, status_row(0, 1u << 5))) << screen->dump();
    for (int n = 24; n <= 50; ++n) {
        EXPECT_EQ(screen->line(n), "") << "line " << n << "\n" << screen->dump();
    }

    screen->resize(24, 80);
    ASSERT_TRUE(screen->wait_until([&] {
        return screen->line(1) == HEADER[0] && screen->line(23).ends_with("degC");
    })) << screen->dump();
    screen->resize(15, 60);
    ASSERT_TRUE(screen->wait_for_line(1, "Terminal 60x15 too small: needs 80x24 (q quits)"))
        << screen->dump();
    // The console never leaves the notice again: the command and Q are taken
    // while it shows.
    screen->send("S7\rq");
    const auto end = screen->wait_exit();
    ASSERT_TRUE(end) << screen->dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    EXPECT_EQ(board_.snapshot().relay_outputs, (1u << 5) | (1u << 7));
    EXPECT_EQ(screen->cursor(), (test_support::Cursor{15, 1})) << "below the notice";
}

TEST_F(Console, ClosingTheTerminalEndsItAndFreesTheBoard)
{
    auto screen = start();
    ASSERT_TRUE(wait_for_start(*screen)) << screen->dump();
    screen->close_master();
    auto end = screen->wait_exit();
    ASSERT_TRUE(end) << "still running after the hang-up";
    EXPECT_TRUE(end->signaled() ? end->signal == SIGHUP : end->status != 0)
        << test_support::describe(*end);

    auto next = start();
    EXPECT_TRUE(wait_for_start(*next)) << next->dump();
}

TEST_F(Console, RedirectedOutputHoldsTheTextWhileRelayDigitsReachTheTerminal)
{
    Options options = console_options();
    options.stdout_path = scratch_file(".out");
    board_.set_inputs(0x00000003u);
    ASSERT_TRUE(board_.set_count(10, 1638).ok());
    auto screen = start(options);
    screen->send("S12\r");
    const std::string relays = status_row(0, 1u << 12).substr(34);
    ASSERT_TRUE(screen->wait_until([&] {
        return screen->output().find(relays) != std::string::npos;
    })) << screen->dump();
    screen->send("q");
    auto end = screen->wait_exit();
    ASSERT_TRUE(end && !end->signaled() && end->status == 0) << screen->dump();
    EXPECT_EQ(screen->output().find("Tovrik"), std::string::npos)
        << "the text went to the terminal";

    const std::string text = file_text(options.stdout_path);
    std::string header = "\x1b[2J\x1b[H";
    for (const char *line : HEADER) {
        header += std::string(line) + "\r\n";
    }
    EXPECT_EQ(text.substr(0, header.size()), header);
    const std::string pass =
        status_row(3u, 0).substr(0, 34) + "\r\n\r\nCh  Counts  Volts\r\n 0       0  0.000\x1b[K";
    EXPECT_NE(text.find(pass), std::string::npos) << "no whole pass without relay digits";
    EXPECT_NE(text.find("\r\n 9       0  0.000\x1b[K\r\n10    1638  2.000   33.41 degC\x1b[K\r\n"
                        "\x1b[80D\x1b[14A"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("\x1b[18B"));
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at byte " << at;
    }
}

// Two consoles on one board: each switches its relay and shows its own
// command; the board latches both.
TEST_F(Console, TwoConsolesShareTheBoard)
{
    auto first = start();
    ASSERT_TRUE(wait_for_start(*first)) << first->dump();
    auto second = start();
    ASSERT_TRUE(wait_for_start(*second)) << second->dump();
    first->send("S3\r");
    second->send("S12\r");
    EXPECT_TRUE(first->wait_for_line(10, status_row(0, 1u << 3))) << first->dump();
    EXPECT_TRUE(second->wait_for_line(10, status_row(0, 1u << 12))) << second->dump();
    EXPECT_EQ(board_.snapshot().relay_outputs, (1u << 3) | (1u << 12));
    EXPECT_EQ(board_.snapshot().users.size(), 2u);
    first->send("q");
    second->send("q");
    ASSERT_TRUE(first->wait_exit());
    ASSERT_TRUE(second->wait_exit());
}

TEST_F(Console, KeysFromAPipeSwitchTheRelayAndQuit)
{
    Options options = console_options();
    options.stdin_bytes = "S12\rq";
    auto screen = start(options);
    auto end = screen->wait_exit();
    ASSERT_TRUE(end) << screen->dump();
    EXPECT_FALSE(end->signaled()) << test_support::describe(*end);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(board_.snapshot().relay_outputs, 1u << 12);
    EXPECT_EQ(screen->line(10), status_row(0, 1u << 12)) << screen->dump();
    EXPECT_TRUE(test_support::same_settings(screen->settings(), *options.settings));
}

} // namespace
