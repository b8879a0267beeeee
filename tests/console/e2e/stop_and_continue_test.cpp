// Stopping a program that holds the terminal and continuing it, as a shell's
// job control does (Ctrl-Z, fg): the terminal is the shell's while the
// program is stopped, and the program's again, redrawn, once it goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/temp_dir.h"

namespace
{

using test_support::Options;
using test_support::PtyScreen;

class StopAndContinue : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sim::SimBoard board;
        const sim::SimStatus opened = board.open(dir + "/board.state", sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
    }

    // The program under job_shell, on a cooked terminal of known settings.
    Options under_job_shell(std::vector<std::string> program)
    {
        Options options;
        options.argv = {JOB_SHELL};
        options.argv.insert(options.argv.end(), program.begin(), program.end());
        options.env = {{"TOVRIK_SIM_STATE", dir + "/board.state"}, {"JOB_PID_FILE", dir + "/pid"}};
        options.rows = 30;
        options.settings = test_support::fresh_settings();
        return options;
    }

    // The program's pid.  job_shell forks the program and only then writes
    // the file, which may still be empty when the program has drawn its
    // screen: the file is read again until it holds the pid.
    pid_t program_pid(PtyScreen &screen) const
    {
        long pid = 0;
        const auto end = std::chrono::steady_clock::now() + test_support::default_deadline;
        while (screen.running() && std::chrono::steady_clock::now() < end) {
            std::ifstream(dir + "/pid") >> pid;
            if (pid > 0) {
                break;
            }
            screen.wait_until([] { return false; }, std::chrono::milliseconds(5));
        }
        return static_cast<pid_t>(pid);
    }

    test_support::TempDir temp;
    const std::string dir = temp.path();
};

bool cooked(const termios &settings)
{
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

bool shows(const PtyScreen &screen, const std::string &text)
{
    for (int row = 1; row <= 30; ++row) {
        if (screen.line(row).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(StopAndContinue, CtrlZInTheWatchViewGivesTheShellItsTerminalAndFgTakesItBack)
{
    PtyScreen screen(under_job_shell({TOVRIK_SIM_TOOL, "watch"}));
    ASSERT_TRUE(screen.wait_until([&] { return screen.line(4).rfind("inputs  31..0", 0) == 0; }))
        << screen.dump();
    ASSERT_FALSE(cooked(screen.settings()));

    screen.send("\x1a"); // Ctrl-Z
    ASSERT_TRUE(screen.wait_until([&] { return shows(screen, "job_shell: stopped"); }))
        << screen.dump();
    EXPECT_TRUE(test_support::same_settings(screen.settings(), test_support::fresh_settings()))
        << "the terminal as it was found, echo and lines included";
    EXPECT_FALSE(shows(screen, "inputs  31..0")) << "the shell's own screen, not the view\n"
                                                 << screen.dump();
    const std::string before_fg = screen.output();
    EXPECT_NE(before_fg.rfind("\x1b[?25h"), std::string::npos) << "the cursor shown again";

    screen.send("fg\n");
    ASSERT_TRUE(screen.wait_until([&] {
        return screen.line(4).rfind("inputs  31..0", 0) == 0 && !cooked(screen.settings());
    })) << screen.dump();
    EXPECT_FALSE(shows(screen, "job_shell: stopped")) << "the view drawn whole again";
    screen.send("q"); // taken at once: keys mode again, no Enter needed
    const auto end = screen.wait_exit();
    ASSERT_TRUE(end) << screen.dump();
    EXPECT_FALSE(end->signaled());
    EXPECT_EQ(end->status, 0);
    EXPECT_TRUE(test_support::same_settings(screen.settings(), test_support::fresh_settings()));
}

TEST_F(StopAndContinue, TheConsoleStoppedFromOutsideGivesTheTerminalBackAndTakesItAgain)
{
    PtyScreen screen(under_job_shell({TOVRIK_TEST_SIM}));
    ASSERT_TRUE(screen.wait_for_line(1, "Tovrik Test Program")) << screen.dump();
    ASSERT_TRUE(screen.wait_until([&] { return !cooked(screen.settings()); }));
    const pid_t console = program_pid(screen);
    ASSERT_GT(console, 0);

    ::kill(console, SIGTSTP); // Ctrl-Z itself is an ordinary key in the console
    ASSERT_TRUE(screen.wait_until([&] { return shows(screen, "job_shell: stopped"); }))
        << screen.dump();
    EXPECT_TRUE(test_support::same_settings(screen.settings(), test_support::fresh_settings()));

    screen.send("fg\n");
    ASSERT_TRUE(screen.wait_until([&] {
        return !cooked(screen.settings()) && !shows(screen, "job_shell: stopped") &&
               screen.line(1) == "Tovrik Test Program";
    })) << "raw again and the whole screen drawn again\n"
        << screen.dump();
    screen.send("q");
    const auto end = screen.wait_exit();
    ASSERT_TRUE(end) << screen.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    EXPECT_TRUE(test_support::same_settings(screen.settings(), test_support::fresh_settings()));
}

// A stop that comes while the console is inside a board operation waits for
// its end: a stopped console never keeps the board locked for the others.
TEST_F(StopAndContinue, AStoppedConsoleNeverLeavesTheBoardLocked)
{
    PtyScreen screen(under_job_shell({TOVRIK_TEST_SIM}));
    ASSERT_TRUE(screen.wait_for_line(1, "Tovrik Test Program")) << screen.dump();
    ASSERT_TRUE(screen.wait_until([&] { return !cooked(screen.settings()); }));
    const pid_t console = program_pid(screen);
    ASSERT_GT(console, 0);
    sim::SimBoard board;
    ASSERT_TRUE(board.open(dir + "/board.state", sim::OpenMode::existing).ok());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ::kill(console, SIGTSTP);
        ASSERT_TRUE(screen.wait_until([&] { return shows(screen, "job_shell: stopped"); }))
            << screen.dump();
        EXPECT_EQ(board.state()->sharing.lock, 0u) << "stopped holding the board lock";
        screen.send("fg\n");
        ASSERT_TRUE(screen.wait_until([&] {
            return !cooked(screen.settings()) && !shows(screen, "job_shell: stopped");
        })) << screen.dump();
    }
    screen.send("q");
    const auto end = screen.wait_exit();
    ASSERT_TRUE(end) << screen.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
}

} // namespace
