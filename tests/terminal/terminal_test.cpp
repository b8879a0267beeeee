// The terminal library as a tool's live view uses it: the keys mode and its
// screen texts, every way out putting the terminal back, the dispositions
// found put back, a stop and a continue, the window size and its changes,
// and the write loop.  Each terminal case runs in a child on a pseudo-terminal
// of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/pty_child.h"
#include "terminal/terminal.h"

namespace
{

using Clock = std::chrono::steady_clock;

void say(int fd, const char *text)
{
    write_all(fd, text, std::strlen(text));
}

// A live view's life: the keys mode with screen texts, "READY", keys until q,
// then the terminal given back and "END" written.
int keys_view(int)
{
    const TerminalSetup setup{STDIN_FILENO, TerminalKeys::keys_with_signals, STDOUT_FILENO,
                              "<ENTER>", "<LEAVE>"};
    if (!terminal_start(&setup)) {
        return 4;
    }
    say(STDOUT_FILENO, "READY");
    // Ends the child by itself if no q ever comes. The statuses tell the failures apart: 4 for a
    // refused start, 5 for a failed read, 9 for this deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    char key = 0;
    while (Clock::now() < deadline && key != 'q') {
        pollfd keyboard{STDIN_FILENO, POLLIN, 0};
        // Waiting 50 ms at a time lets the loop look at the deadline even when no key comes. A
        // poll that times out or is interrupted just goes round again, while a readable terminal
        // that yields no byte is a failure.
        if (::poll(&keyboard, 1, 50) > 0 && ::read(STDIN_FILENO, &key, 1) != 1) {
            return 5;
        }
    }
    terminal_stop();
    say(STDOUT_FILENO, "END");
    return key == 'q' ? 0 : 9;
}

// One way of ending keys_view: `typed` goes in through the terminal like keystrokes, `sent_signal`
// goes straight to the child, with 0 for none.
struct ViewWayOut {
    const char *name;
    const char *typed;
    int sent_signal;
    int ended_by_signal; // 0: a normal exit with status 0
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const ViewWayOut &w, std::ostream *out)
{
    *out << w.name;
}

class KeysViewWayOut : public testing::TestWithParam<ViewWayOut>
{
};

TEST_P(KeysViewWayOut, PutsTheSettingsAndTheScreenBackAndEndsAsThatWayEnds)
{
    const ViewWayOut &way = GetParam();
    test_support::Wiring wiring;
    wiring.controlling = true; // so that Ctrl-C and Ctrl-\ signal the view
    test_support::PtyChild child(wiring, keys_view);
    ASSERT_TRUE(child.wait_for_screen("<ENTER>READY")) << child.screen();

    // Read only after READY has appeared: keys_view writes it once terminal_start has returned, so
    // these are the settings of the mode and not those found.
    const termios during = child.settings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_oflag, child.before.c_oflag) << "output no longer goes out as found";
    EXPECT_EQ(during.c_iflag, child.before.c_iflag);

    if (way.sent_signal != 0) {
        child.signal(way.sent_signal);
    }
    child.type(way.typed);
    const test_support::Ended end = child.finish();
    if (way.ended_by_signal != 0) {
        ASSERT_TRUE(end.signaled()) << test_support::describe(end);
        EXPECT_EQ(end.signal, way.ended_by_signal);
        // keys_view writes END only after its loop and terminal_stop, so a signal that ended the
        // child must leave no END behind.
        EXPECT_EQ(child.screen().find("END"), std::string::npos);
    } else {
        ASSERT_TRUE(!end.signaled()) << test_support::describe(end);
        EXPECT_EQ(end.status, 0);
        EXPECT_NE(child.screen().find("<LEAVE>END"), std::string::npos) << child.screen();
    }
    // On the signal ways keys_view never gets to its own terminal_stop, so the settings can only
    // have been put back while the signal was being handled.
    EXPECT_TRUE(test_support::same_settings(child.settings(), child.before));
    // The leave text must follow READY directly, which also shows that the typed q was not echoed.
    EXPECT_NE(child.screen().find("READY<LEAVE>"), std::string::npos) << child.screen();
}

INSTANTIATE_TEST_SUITE_P(Ways, KeysViewWayOut,
                         testing::Values(ViewWayOut{"q", "q", 0, 0},
                                         ViewWayOut{"ctrl_c", "\x03", 0, SIGINT},
                                         ViewWayOut{"ctrl_backslash", "\x1c", 0, SIGQUIT},
                                         ViewWayOut{"sigterm", "", SIGTERM, SIGTERM},
                                         ViewWayOut{"sighup", "", SIGHUP, SIGHUP}),
                         [](const testing::TestParamInfo<ViewWayOut> &param_info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // the names are spelled like ctrl_c.
                             return std::string(param_info.param.name);
                         });

// Reports each check that fails on `report`; the child's status is the
// number of failures.
struct ChildChecks {
    // A descriptor apart from the terminal, so the messages don't mix with the screen text; the
    // parent gets them from child.report().
    int report;
    int failures = 0;
    void check(bool holds, const char *what)
    {
        if (!holds) {
            say(report, what);
            say(report, "\n");
            ++failures;
        }
    }
};

// Returns the handler now installed for the signal. The null new action makes sigaction a pure
// query, so looking changes nothing.
void (*disposition(int signal_number))(int)
{
    struct sigaction now {
    };
    ::sigaction(signal_number, nullptr, &now);
    return now.sa_handler;
}

// Its address is all that matters: the checks compare it to tell the program's own handler from
// another.
void own_handler(int) {}

// Starts from three kinds of disposition: a handler of the program's own on SIGUSR1, an ignored
// SIGHUP, and defaults for the rest. Each is looked at while the mode is on, after the end, or
// both.
int dispositions_put_back(int report)
{
    ChildChecks c{report};
    struct sigaction own {
    };
    own.sa_handler = own_handler;
    sigemptyset(&own.sa_mask);
    ::sigaction(SIGUSR1, &own, nullptr);
    ::signal(SIGHUP, SIG_IGN);

    // The -1 and the null texts ask for the raw mode without any screen text.
    const TerminalSetup setup{STDIN_FILENO, TerminalKeys::raw, -1, nullptr, nullptr};
    c.check(terminal_start(&setup), "no raw mode on the terminal");
    terminal_window_follow();
    c.check(disposition(SIGUSR1) != own_handler, "SIGUSR1 not guarded");
    // A program started under nohup finds SIGHUP ignored; a handler put over it would let a
    // hang-up end a program that was meant to outlive it.
    c.check(disposition(SIGHUP) == SIG_IGN, "an ignored SIGHUP is no longer ignored");
    // Neither plain disposition will do: the default would stop the process with the terminal
    // still raw, and ignoring the signal would lose the stop.
    c.check(disposition(SIGTSTP) != SIG_DFL && disposition(SIGTSTP) != SIG_IGN,
            "SIGTSTP would stop with the terminal raw");
    c.check(disposition(SIGCONT) != SIG_DFL, "a continued program would not take the mode again");
    c.check(disposition(SIGWINCH) != SIG_DFL, "window changes not followed");
    // Undone in the reverse order of the taking: first the window following, then the mode.
    terminal_window_unfollow();
    terminal_stop();
    c.check(disposition(SIGUSR1) == own_handler, "SIGUSR1's handler not put back");
    c.check(disposition(SIGHUP) == SIG_IGN, "SIGHUP not left ignored");
    c.check(disposition(SIGTSTP) == SIG_DFL, "SIGTSTP not put back");
    c.check(disposition(SIGCONT) == SIG_DFL, "SIGCONT not put back");
    c.check(disposition(SIGWINCH) == SIG_DFL, "SIGWINCH not put back");
    c.check(disposition(SIGTERM) == SIG_DFL, "SIGTERM not put back");
    return c.failures;
}

TEST(Terminal, TheDispositionsFoundArePutBack)
{
    test_support::PtyChild child({}, dispositions_put_back);
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled()) << test_support::describe(end);
    // The status is the number of failed checks, so 0 means that all held; otherwise the report
    // names them.
    EXPECT_EQ(end.status, 0) << child.report();
}

termios current_settings()
{
    termios now{};
    ::tcgetattr(STDIN_FILENO, &now);
    return now;
}

// Calls suspend and resume directly, so the process never really stops and can check its settings
// between the steps. `before` holds the settings as found and `taken` those of the mode; every
// later comparison is with one of these two.
int stop_and_continue(int report)
{
    ChildChecks c{report};
    const termios before = current_settings();
    const TerminalSetup setup{STDIN_FILENO, TerminalKeys::raw, STDOUT_FILENO, "<E>", "<L>"};
    c.check(terminal_start(&setup), "no raw mode on the terminal");
    const termios taken = current_settings();
    terminal_mode_suspend();
    c.check(test_support::same_settings(current_settings(), before),
            "suspend did not put the settings back");
    c.check(!terminal_mode_is_raw(), "still raw after suspend");
    terminal_mode_suspend(); // nothing more to undo
    terminal_mode_resume();
    c.check(test_support::same_settings(current_settings(), taken),
            "resume did not take the mode again");
    c.check(terminal_mode_is_raw(), "not raw after resume");
    terminal_mode_resume(); // nothing more to redo
    terminal_stop();
    c.check(test_support::same_settings(current_settings(), before),
            "stop did not put the settings back");
    terminal_mode_resume(); // after the end, nothing to redo
    c.check(test_support::same_settings(current_settings(), before), "resumed after the end");
    say(STDOUT_FILENO, "DONE");
    return c.failures;
}

TEST(Terminal, SuspendGivesTheTerminalBackAndResumeTakesItAgain)
{
    test_support::PtyChild child({}, stop_and_continue);
    ASSERT_TRUE(child.wait_for_screen("DONE"));
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled()) << test_support::describe(end);
    EXPECT_EQ(end.status, 0) << child.report();
    // Two enter and two leave texts, from start, suspend, resume and stop. The repeated suspend,
    // the repeated resume and the resume after the end must write nothing, or the sequence would
    // be broken.
    EXPECT_NE(child.screen().find("<E><L><E><L>DONE"), std::string::npos) << child.screen();
}

// A way out on which the program has put its screen in order itself: the
// settings go back without the leave text, which the next mode writes again.
int leave_text_skipped(int)
{
    const TerminalSetup setup{STDIN_FILENO, TerminalKeys::raw, STDOUT_FILENO, "<E>", "<L>"};
    // Both runs happen in one process, so the second shows that a skip asked for in the first does
    // not carry over.
    for (int run = 0; run < 2; ++run) {
        if (!terminal_start(&setup)) {
            return 4;
        }
        say(STDOUT_FILENO, run == 0 ? "OWN" : "LIB");
        if (run == 0) {
            // Has to come before terminal_stop, the step that would write the leave text.
            terminal_mode_skip_leave_text();
        }
        terminal_stop();
    }
    say(STDOUT_FILENO, "DONE");
    return 0;
}

TEST(Terminal, LeaveTextCanBeSkippedForOneWayOut)
{
    test_support::PtyChild child({}, leave_text_skipped);
    ASSERT_TRUE(child.wait_for_screen("DONE"));
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled()) << test_support::describe(end);
    EXPECT_EQ(end.status, 0) << child.report();
    // The second <E> follows OWN directly, so the first stop wrote no <L>, while the second wrote
    // it after LIB.
    EXPECT_NE(child.screen().find("<E>OWN<E>LIB<L>DONE"), std::string::npos) << child.screen();
    EXPECT_TRUE(test_support::same_settings(child.settings(), child.before));
}

int window_changes(int report)
{
    ChildChecks c{report};
    TerminalSize size{0, 0};
    c.check(terminal_size(STDIN_FILENO, &size) && size.rows == 25 && size.columns == 80,
            "not the 25x80 of the terminal");
    int pipe_ends[2];
    c.check(::pipe(pipe_ends) == 0, "no pipe");
    // A failed query must leave the caller's size alone: rows still holds the 25 from the query
    // before.
    c.check(!terminal_size(pipe_ends[0], &size) && size.rows == 25, "a pipe has a size");

    terminal_window_follow();
    c.check(!terminal_repaint_wanted(), "a repaint before any change");
    // The controlling terminal resized: the kernel sends SIGWINCH.
    const winsize bigger{30, 100, 0, 0};
    ::ioctl(STDIN_FILENO, TIOCSWINSZ, &bigger);
    c.check(terminal_size(STDIN_FILENO, &size) && size.rows == 30 && size.columns == 100,
            "the new size not seen");
    // Asking also takes the wish away: the first call after the resize answers true, and the next
    // one, with no new change, false.
    c.check(terminal_repaint_wanted(), "no repaint after the window changed");
    c.check(!terminal_repaint_wanted(), "one change asked for two repaints");
    terminal_repaint_request();
    terminal_repaint_request();
    // The operands run from left to right: the first call takes the repaint, and the second must
    // find none left, so requests are not counted.
    c.check(terminal_repaint_wanted() && !terminal_repaint_wanted(),
            "two requests are not one repaint");
    terminal_window_unfollow();
    const winsize smaller{20, 60, 0, 0};
    ::ioctl(STDIN_FILENO, TIOCSWINSZ, &smaller);
    // With SIGWINCH back at its default, which is to be ignored, this resize must leave no repaint
    // wanted.
    c.check(!terminal_repaint_wanted(), "a repaint after unfollowing");
    return c.failures;
}

TEST(Terminal, SizeAndWindowChanges)
{
    test_support::Wiring wiring;
    // The kernel sends SIGWINCH to the foreground process group of a controlling terminal. Without
    // this the new size could still be read, but no signal would ask for a repaint.
    wiring.controlling = true;
    test_support::PtyChild child(wiring, window_changes);
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled()) << test_support::describe(end);
    EXPECT_EQ(end.status, 0) << child.report();
}

// write(2) as a script of answers: a positive number takes that many bytes
// (at most what is asked), a negative one fails with that errno.
std::deque<int> answers;
// What scripted_write has taken so far. Together with `answers` it is state shared by the cases,
// so each case sets both before it writes.
std::string written;

ssize_t scripted_write(int, const void *data, std::size_t size)
{
    // A call past the end of the script fails with EIO, so a loop that asks too often ends instead
    // of running on.
    if (answers.empty()) {
        errno = EIO;
        return -1;
    }
    const int answer = answers.front();
    answers.pop_front();
    if (answer < 0) {
        errno = -answer;
        return -1;
    }
    const std::size_t taken = std::min(size, static_cast<std::size_t>(answer));
    written.append(static_cast<const char *>(data), taken);
    return static_cast<ssize_t>(taken);
}

TEST(WriteAll, GoesOnAfterShortWritesAndInterruptionsAndStopsOnAnError)
{
    struct Case {
        const char *name;
        std::deque<int> answers;
        bool all_written;
        const char *arrived;
    };
    // In "short writes" the ten bytes go as 012, 3 and 456789; in "interrupted" as 0123 and
    // 456789, with no byte lost or repeated around each EINTR. In "an error" the four bytes taken
    // before the EIO stay written although the result is false.
    const Case cases[] = {
        {"one write", {10}, true, "0123456789"},
        {"short writes", {3, 1, 6}, true, "0123456789"},
        {"interrupted", {-EINTR, 4, -EINTR, -EINTR, 6}, true, "0123456789"},
        {"an error", {4, -EIO}, false, "0123"},
        {"nothing taken", {0}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        written.clear();
        write_all_use(scripted_write);
        const bool all = write_all(1, "0123456789", 10);
        // Takes the script out again before the expectations run, since say in the other tests
        // goes through the same write_all.
        write_all_use(nullptr);
        EXPECT_EQ(all, c.all_written);
        EXPECT_EQ(written, c.arrived);
    }
}

} // namespace
