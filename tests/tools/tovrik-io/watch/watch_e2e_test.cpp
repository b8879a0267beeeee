// `tovrik-io-sim watch` as a technician runs it: under a pseudo-terminal,
// read through a terminal emulator, on a simulated board of each test's own
// that the test changes while the view runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/run_tool.h"

namespace
{

using namespace std::chrono_literals;
using test_support::Options;
using test_support::PtyScreen;

// Rows and columns count from 1, as the terminal does. These positions mirror the layout of the
// view, so a line added or moved there has to be followed here.
constexpr int LEVEL_ROW = 6;
constexpr int ENTRY_ROW = 21;
constexpr int MESSAGE_ROW = 22;
constexpr int CHANNEL_HEAD_ROW = 8;
// Shows the cursor, then leaves the alternate screen. A view that ends properly has these as its
// very last bytes.
constexpr const char *LEAVE_VIEW = "\x1b[?25h\x1b[?1049l";

// The highest input is leftmost, right after the nine characters of the row's label: input 31 is
// in column 10, input 7 in column 34, input 0 in column 41.
int input_column(int input)
{
    return 10 + 31 - input;
}

// Two blanks follow input 0, so relay 19 starts at column 44 and relay 5 is in column 58.
int relay_column(int relay)
{
    return 44 + 19 - relay;
}

int channel_row(int channel)
{
    return 9 + channel;
}

// The whole row as the view should draw it, highest bit first in both groups. Its label and gap
// widths must agree with input_column() and relay_column().
std::string level_row(std::uint32_t inputs, std::uint32_t relays)
{
    std::string row = "Level    ";
    for (int n = 31; n >= 0; --n) {
        row += (inputs >> n & 1u) != 0 ? '1' : '0';
    }
    row += "  ";
    for (int n = 19; n >= 0; --n) {
        row += (relays >> n & 1u) != 0 ? '1' : '0';
    }
    return row;
}

// Settings no terminal starts with, so that a view that leaves its own (or a
// default) behind is caught.
termios distinctive_settings()
{
    termios settings = test_support::fresh_settings();
    settings.c_cc[VERASE] = 0x08;
    settings.c_iflag |= IXANY;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    return settings;
}

// Each test gets its own directory, state file and board. The test changes the board through
// board_ while the tool runs as a separate process; the two meet only in the state file, whose
// path the tool is given when it starts.
class Watch : public ::testing::Test
{
  protected:
    // The state file has to exist before a tool is started on it. If opening fails, the assertion
    // ends SetUp and the test body is not run.
    void SetUp() override
    {
        state_path_ = dir_.file("board.state");
        const sim::SimStatus opened = board_.open(state_path_, sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
    }

    // The default size, 80x24, is the smallest the view accepts. The terminal starts with the
    // distinctive settings, so a test can later compare against them.
    Options options(std::vector<std::string> args = {}, int rows = 24, int cols = 80) const
    {
        Options options;
        options.argv = {TOVRIK_IO_SIM, "watch"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.env = {{"TOVRIK_SIM_STATE", state_path_}};
        options.rows = rows;
        options.cols = cols;
        options.settings = distinctive_settings();
        return options;
    }

    // Starts the view and waits for its first frame.
    std::unique_ptr<PtyScreen> start(const Options &how)
    {
        // The empty entry line is the sign that the view is up and may be sent keys. A failure is
        // only recorded, since an ASSERT cannot be used in a function that returns a value, and
        // the screen is handed back regardless.
        auto screen = std::make_unique<PtyScreen>(how);
        EXPECT_TRUE(screen->wait_until([&] { return screen->line(ENTRY_ROW) == "Command: _"; }))
            << screen->dump();
        return screen;
    }
    std::unique_ptr<PtyScreen> start() { return start(options()); }

    // Runs one command on the same board to its end, without the terminal that start() provides,
    // and returns its status and output.
    test_support::Ended io(const std::vector<std::string> &args) const
    {
        return test_support::run_program(TOVRIK_IO_SIM, state_path_, args);
    }

    // Declared first and so destroyed last: the directory outlives the board whose state file is
    // in it.
    test_support::TempDir dir_;
    std::string state_path_;
    sim::SimBoard board_;
};

TEST_F(Watch, ShowsTheBoardAsItIsAndFollowsIt)
{
    ASSERT_EQ(io({"set", "12", "19"}).status, 0); // relays another program left on
    board_.set_inputs(0x80000001u);
    ASSERT_TRUE(board_.set_count(4, 2048).ok());
    ASSERT_TRUE(board_.set_count(10, 1379).ok());
    // Started only after the board is set up, so that the first frame already has these values and
    // nothing in it counts as a change.
    auto screen = start();

    EXPECT_EQ(screen->line(1), "tovrik-io-sim watch, simulated board, used by " +
                                   std::to_string(screen->pid()) + " (tovrik-io-sim)");
    EXPECT_EQ(screen->line(LEVEL_ROW), level_row(0x80000001u, 1u << 12 | 1u << 19));
    EXPECT_EQ(screen->line(channel_row(4)), "  4    2048    2.501");
    EXPECT_EQ(screen->line(channel_row(10)), " 10    1379    1.684   25.00 degC");
    EXPECT_FALSE(screen->reverse(LEVEL_ROW, input_column(7)));

    // A change is drawn, marked, and the mark goes again.
    ASSERT_TRUE(board_.set_input(7, true).ok());
    ASSERT_TRUE(screen->wait_until([&] {
        return screen->line(LEVEL_ROW) == level_row(0x80000081u, 1u << 12 | 1u << 19);
    })) << screen->dump();
    // Checked as soon as the new level is seen, because the mark is temporary. Input 6, its
    // neighbour, shows that only the changed digit is marked.
    EXPECT_TRUE(screen->reverse(LEVEL_ROW, input_column(7)));
    EXPECT_FALSE(screen->reverse(LEVEL_ROW, input_column(6)));
    ASSERT_TRUE(screen->wait_until([&] { return !screen->reverse(LEVEL_ROW, input_column(7)); }))
        << "the mark stays";

    // At rest: not one byte more.
    const std::size_t written = screen->output().size();
    // The condition is never true, so this simply lets a full second pass; the result does not
    // matter.
    screen->wait_until([] { return false; }, 1s);
    EXPECT_EQ(screen->output().size(), written)
        << ::testing::PrintToString(screen->output().substr(written));

    screen->send("q");
    const auto end = screen->wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

// The rate the screen names is the one asked for, and without --rate the
// one the help names.
TEST_F(Watch, ShowsItsRedrawRate)
{
    const std::string help = io({"watch", "--help"}).out;
    EXPECT_NE(help.find("1-100 (30)"), std::string::npos) << help;
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {{{}, "redrawn up to 30 times a second"},
                 {{"--rate", "7"}, "redrawn up to 7 times a second"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        auto screen = start(options(c.args));
        // Only the end of the heading row is compared; the column titles before it are free to
        // change.
        EXPECT_TRUE(screen->line(CHANNEL_HEAD_ROW).ends_with(c.says)) << screen->dump();
        screen->send("q");
        ASSERT_TRUE(screen->wait_exit());
    }
}

TEST_F(Watch, EchoesACommandAndSwitchesTheRelay)
{
    auto screen = start();
    screen->send("S5");
    // Waiting for the echo before sending Return proves that typing alone is drawn and leaves the
    // command pending.
    ASSERT_TRUE(screen->wait_for_line(ENTRY_ROW, "Command: S5_")) << screen->dump();
    screen->send("\r");
    ASSERT_TRUE(screen->wait_for_line(MESSAGE_ROW, "relay 5 switched on")) << screen->dump();
    // Waited for separately, as the message and the new level need not arrive in the same frame.
    ASSERT_TRUE(screen->wait_until([&] { return screen->cell(LEVEL_ROW, relay_column(5)) == '1'; }))
        << screen->dump();
    EXPECT_EQ(screen->line(ENTRY_ROW), "Command: _");
    EXPECT_EQ(board_.snapshot().relay_outputs, 1u << 5);

    // Lower case works as well, and so does a command that arrives together with its Return.
    screen->send("c5\r");
    ASSERT_TRUE(screen->wait_until([&] { return screen->cell(LEVEL_ROW, relay_column(5)) == '0'; }))
        << screen->dump();
    EXPECT_EQ(board_.snapshot().relay_outputs, 0u);
}

TEST_F(Watch, SaysWhyACommandWasDropped)
{
    auto screen = start();
    const std::uint32_t relays = board_.snapshot().relay_outputs;
    // 20 is the first number past the last relay, 19.
    screen->send("S20\r");
    ASSERT_TRUE(screen->wait_for_line(MESSAGE_ROW, "relay 20 is out of range 0..19"))
        << screen->dump();
    screen->send("12\r");
    ASSERT_TRUE(screen->wait_for_line(
        MESSAGE_ROW, "command 12 dropped: no S or C (S12 sets relay 12, C12 clears it)"))
        << screen->dump();
    EXPECT_EQ(board_.snapshot().relay_outputs, relays);
    EXPECT_EQ(screen->line(ENTRY_ROW), "Command: _");
}

TEST_F(Watch, TooSmallATerminalIsToldAndAResizeOrAContinueRepaints)
{
    // Not start(), which waits for an entry line that a terminal this narrow never gets.
    auto screen = std::make_unique<PtyScreen>(options({}, 24, 70));
    ASSERT_TRUE(screen->wait_for_line(1, "Terminal 70x24 too small: needs 80x24 (q quits)"))
        << screen->dump();

    screen->resize(30, 100);
    ASSERT_TRUE(screen->wait_for_line(ENTRY_ROW, "Command: _")) << screen->dump();
    EXPECT_EQ(screen->line(LEVEL_ROW), level_row(0, 0));
    EXPECT_EQ(screen->line(2), "");

    // Stopped and continued (the shell may have written over it): whole again.
    const std::size_t before = screen->output().size();
    screen->kill(SIGSTOP);
    screen->kill(SIGCONT);
    // Searching from the earlier length makes sure the erase-display sequence is a new one; the
    // entry line alone would still be there from before the stop.
    ASSERT_TRUE(screen->wait_until([&] {
        return screen->output().find("\x1b[2J", before) != std::string::npos &&
               screen->line(ENTRY_ROW) == "Command: _";
    })) << ::testing::PrintToString(screen->output().substr(before));

    screen->resize(20, 80);
    ASSERT_TRUE(screen->wait_for_line(1, "Terminal 80x20 too small: needs 80x24 (q quits)"))
        << screen->dump();
    EXPECT_EQ(screen->line(LEVEL_ROW), "");

    // Quitting has to work from the too-small notice as well.
    screen->send("q");
    const auto end = screen->wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

TEST_F(Watch, PutsTheTerminalBackOnEveryWayOut)
{
    const struct {
        const char *how;
        const char *end;
    } ways[] = {
        {"q", "exit 0"}, {"ctrl-c", "signal 2 (Interrupt)"}, {"sigterm", "signal 15 (Terminated)"}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        auto screen = start();
        // The view must have changed the settings by now, or finding them unchanged at the end
        // would prove nothing.
        EXPECT_FALSE(test_support::same_settings(screen->settings(), distinctive_settings()));
        screen->send("S1"); // a half-typed command changes nothing
        ASSERT_TRUE(screen->wait_for_line(ENTRY_ROW, "Command: S1_")) << screen->dump();
        const std::string how = way.how;
        if (how == "q") {
            screen->send("q");
        } else if (how == "ctrl-c") {
            screen->send("\x03");
        } else {
            screen->kill(SIGTERM);
        }
        const auto end = screen->wait_exit();
        ASSERT_TRUE(end.has_value());
        // Ctrl-C and SIGTERM must be seen as death by that signal, not as an ordinary exit code,
        // even though the terminal is restored first.
        EXPECT_EQ(test_support::describe(*end), way.end);
        EXPECT_TRUE(test_support::same_settings(screen->settings(), distinctive_settings()));
        EXPECT_TRUE(screen->output().ends_with(LEAVE_VIEW))
            << ::testing::PrintToString(screen->output().substr(screen->output().size() - 40));
        EXPECT_EQ(screen->line(1), ""); // the alternate screen is left
        EXPECT_EQ(board_.snapshot().relay_outputs, 0u);
    }
}

TEST_F(Watch, RefusesWithoutTouchingTheTerminal)
{
    // 0 and 101 lie just outside the accepted 1 to 100.
    const struct {
        std::vector<std::string> args;
        const char *says;
    } bad[] = {
        {{"--rate", "0"}, "rate 0 is out of range"},
        {{"--rate", "fast"}, "rate 'fast' is not a number"},
        {{"--rate", "101"}, "rate 101 is out of range 1..100"},
    };
    for (const auto &c : bad) {
        auto screen = std::make_unique<PtyScreen>(options(c.args));
        const auto end = screen->wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(test_support::describe(*end), "exit 2");
        EXPECT_NE(screen->output().find(c.says), std::string::npos) << screen->output();
        // No escape sequence at all means the arguments were refused before anything was drawn.
        EXPECT_EQ(screen->output().find("\x1b["), std::string::npos) << screen->output();
    }
    // Not on a terminal, or on one at one side only (`watch > file` from a
    // terminal): the file gets no screen.
    const test_support::Ended piped = io({"watch"});
    EXPECT_EQ(piped.status, 2);
    EXPECT_NE(piped.err.find("watch needs a terminal"), std::string::npos) << piped.err;
    const std::string file = dir_.file("screen.txt");
    // One side is redirected at a time while the other remains the terminal, so checking just one
    // of them would let a case through.
    for (const bool output_to_file : {true, false}) {
        SCOPED_TRACE(output_to_file ? "watch > file" : "input from a pipe");
        Options how = options();
        if (output_to_file) {
            how.stdout_path = file;
        } else {
            how.stdin_bytes = "q";
        }
        auto screen = std::make_unique<PtyScreen>(how);
        const auto end = screen->wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(test_support::describe(*end), "exit 2");
        EXPECT_NE(screen->output().find("watch needs a terminal"), std::string::npos)
            << screen->output();
        EXPECT_EQ(screen->output().find("\x1b["), std::string::npos) << screen->output();
        EXPECT_TRUE(test_support::same_settings(screen->settings(), distinctive_settings()));
    }
    // Still empty after both passes: the refusal went to the terminal, not into the redirected
    // output.
    EXPECT_EQ(test_support::read_file(file), "");
}

} // namespace
