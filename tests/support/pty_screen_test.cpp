// The harness itself, against small shell programs.
#include "support/pty_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

using test_support::Options;
using test_support::PtyScreen;

// The script travels as one argument after -c, so the shell parses it whole, quotes included. A
// test that needs more, such as settings or redirections, changes the returned Options before
// building its PtyScreen.
Options shell(const std::string &script)
{
    Options options;
    options.argv = {"/bin/sh", "-c", script};
    return options;
}

std::string temp_path(const std::string &stem)
{
    // The process id keeps parallel runs apart in a shared temporary directory; within one process
    // the stems have to differ.
    return ::testing::TempDir() + stem + "." + std::to_string(::getpid());
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PtyScreen, ShowsRowsCellsAndCursorAsATerminalWould)
{
    // The escape puts the cursor on row 5, column 10; x, mid and y then fill columns 10 to 14.
    // That leaves nine blanks before the x and the cursor in column 15.
    Options options = shell("printf 'one\\ntwo\\033[5;10Hx%sy' \"$HARNESS_WORD\"; exit 3");
    options.env = {{"HARNESS_WORD", "mid"}};
    PtyScreen screen(options);
    auto end = screen.wait_exit();
    ASSERT_TRUE(end) << screen.dump();
    EXPECT_FALSE(end->signaled());
    EXPECT_EQ(end->status, 3);
    EXPECT_EQ(screen.line(1), "one");
    EXPECT_EQ(screen.line(2), "two"); // ONLCR: the \n came back as CR LF
    EXPECT_EQ(screen.line(5), "         xmidy");
    EXPECT_EQ(screen.cell(5, 10), 'x');
    EXPECT_EQ(screen.cell(5, 9), ' ');
    EXPECT_EQ(screen.cursor(), (test_support::Cursor{5, 15}));
    // Rows count from 1, so row 0 is outside the screen and reads as empty text instead of
    // failing.
    EXPECT_EQ(screen.line(0), "");
    EXPECT_EQ(screen.line(26), "");
}

TEST(PtyScreen, LeavingTheAlternateScreenBringsBackTheMainOne)
{
    // The shell blocks in read until the test has seen the alternate screen; without that pause
    // both switches could arrive together and "alt" might never be observed. The \033[H is needed
    // because "main" left the cursor in column 5.
    PtyScreen screen(shell("printf 'main\\033[?1049h\\033[Halt'; read go; printf '\\033[?1049l'"));
    ASSERT_TRUE(screen.wait_for_line(1, "alt")) << screen.dump();
    screen.send("\r");
    ASSERT_TRUE(screen.wait_exit());
    EXPECT_EQ(screen.line(1), "main") << screen.dump();
}

TEST(PtyScreen, ResizeTellsTheProgramAndTheScreenTakesTheNewSize)
{
    // The trap is set before "ready" is printed, so a resize made after seeing "ready" cannot come
    // too early. The sleeps are short because the shell runs a trap only when its foreground
    // command has returned.
    PtyScreen screen(shell("trap 'stty size; exit 0' WINCH; echo ready; "
                           "while :; do sleep 0.05; done"));
    ASSERT_TRUE(screen.wait_for_line(1, "ready")) << screen.dump();
    screen.resize(30, 100);
    EXPECT_EQ(screen.rows(), 30);
    EXPECT_EQ(screen.cols(), 100);
    ASSERT_TRUE(screen.wait_exit()) << screen.dump();
    EXPECT_EQ(screen.line(2), "30 100") << screen.dump();
    EXPECT_EQ(screen.line(1), "ready") << "what fits is kept";
}

TEST(PtyScreen, SentKeysReachTheProgramAndWaitsEndAtTheDeadline)
{
    PtyScreen screen(shell("read word; echo \"got $word\"; read never"));
    // Keys sent before the shell reads wait in the terminal's input queue. Their echo takes row 1,
    // so the answer is expected on row 2.
    screen.send("abc\r");
    EXPECT_TRUE(screen.wait_for_line(2, "got abc")) << screen.dump();
    // Nothing more is typed, so the last read keeps the program alive and both this wait and the
    // one for its exit have to run out.
    EXPECT_FALSE(screen.wait_for_line(3, "never shown", std::chrono::milliseconds(200)));
    EXPECT_TRUE(screen.running());
    EXPECT_FALSE(screen.wait_exit(std::chrono::milliseconds(100)));
}

TEST(PtyScreen, SettingsAreSetBeforeTheRunAndReadAfterIt)
{
    // The read holds the program back until the settings it was started with have been compared;
    // only then may stty change them.
    Options options = shell("read go; stty echo");
    termios distinctive = test_support::fresh_settings();
    distinctive.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Unlike the usual 0x04, this value is recognizable afterwards: stty echo changes ECHO alone,
    // so 0x18 must survive the run.
    distinctive.c_cc[VEOF] = 0x18;
    options.settings = distinctive;
    PtyScreen screen(options);
    EXPECT_TRUE(test_support::same_settings(screen.settings(), distinctive));
    screen.send("\r");
    ASSERT_TRUE(screen.wait_exit()) << screen.dump();
    termios after = screen.settings();
    EXPECT_FALSE(test_support::same_settings(after, distinctive));
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_EQ(after.c_cc[VEOF], 0x18);
}

TEST(PtyScreen, ReportsTheSignalThatEndedTheProgram)
{
    struct Case {
        const char *name;
        void (*end_it)(PtyScreen &);
        int signal;
    };
    const Case cases[] = {
        {"kill", [](PtyScreen &s) { s.kill(SIGTERM); }, SIGTERM},
        {"hang-up", [](PtyScreen &s) { s.close_master(); }, SIGHUP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With exec, sleep takes the shell's place, so the signal ends the very process being
        // waited for and not a child of it.
        PtyScreen screen(shell("echo ready; exec sleep 60"));
        ASSERT_TRUE(screen.wait_for_line(1, "ready")) << screen.dump();
        c.end_it(screen);
        auto end = screen.wait_exit();
        ASSERT_TRUE(end) << screen.dump();
        EXPECT_TRUE(end->signaled()) << test_support::describe(*end);
        EXPECT_EQ(end->signal, c.signal);
    }
}

TEST(PtyScreen, RedirectsStdioWhileThePtyStaysTheTerminal)
{
    std::string out = temp_path("pty_screen_out");
    std::string err = temp_path("pty_screen_err");
    // Each output has its own way out: cat copies the piped input to the stdout file, "oops" goes
    // to the stderr file, and /dev/tty opens the controlling terminal, so only "direct" reaches
    // the screen.
    Options options = shell("cat; echo oops >&2; echo direct >/dev/tty");
    options.stdin_bytes = "piped\n";
    options.stdout_path = out;
    options.stderr_path = err;
    PtyScreen screen(options);
    auto end = screen.wait_exit();
    ASSERT_TRUE(end) << screen.dump();
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(file_text(out), "piped\n");
    EXPECT_EQ(file_text(err), "oops\n");
    EXPECT_EQ(screen.line(1), "direct");
    std::remove(out.c_str());
    std::remove(err.c_str());
}

TEST(PtyScreen, AProgramThatCannotRunEndsWith127)
{
    Options options;
    options.argv = {"/nonexistent/program"};
    PtyScreen screen(options);
    auto end = screen.wait_exit();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 127);
    EXPECT_EQ(screen.line(1), "cannot execute /nonexistent/program");
}

} // namespace
