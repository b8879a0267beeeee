// The console services as a whole, each run in a child on a pseudo-terminal
// of its own: raw mode and its exact undoing on every way out, Ctrl-C, a
// hang-up, one write per pass, redirected output, piped keys.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "console/posix/write_recorder.h"
#include "console_services.h"
#include "support/pty_child.h"

namespace
{

using Clock = std::chrono::steady_clock;

void report(int fd, const std::string &text)
{
    (void)!::write(fd, text.data(), text.size());
}

// The child of most tests: opens the console, says "READY" and serves keys
// until q: x crashes, a aborts, e exits without console_end.  "END" is
// written only on the way out through q.
int serve_keys(int)
{
    console_open(nullptr);
    console_printf("READY");
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (!console_key_waiting()) {
            continue;
        }
        switch (console_key_read()) {
        case 'q':
            console_printf("END");
            return console_end(0);
        case 'x':
            ::raise(SIGSEGV);
            break;
        case 'a':
            std::abort();
        case 'e':
            std::exit(3);
        default:
            break;
        }
    }
    return console_end(9); // nothing ended it
}

bool is_raw(const termios &t)
{
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
           (t.c_iflag & (IXON | ICRNL)) == 0 && (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 &&
           t.c_cc[VTIME] == 0;
}

TEST(ConsoleOnTerminal, RawForTheRunAndTheExactSettingsBackAfterwards)
{
    test_support::PtyChild child({}, serve_keys);
    ASSERT_TRUE(child.wait_for_screen("READY"));
    EXPECT_TRUE(is_raw(child.settings()));
    child.type("q");
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled());
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(test_support::same_settings(child.settings(), child.before));
    EXPECT_NE(child.screen().find("READYEND"), std::string::npos);
}

// Each way out: what the parent does once the child is ready, and how the
// child must end.  The terminal settings come back exactly every time.
struct WayOut {
    const char *name;
    std::string typed;   // keys typed at the child
    int sent_signal;     // or a signal sent to it (0: none)
    int ended_by_signal; // the signal that ends it (0: a normal exit)
    int exit_status;
};

void PrintTo(const WayOut &w, std::ostream *out)
{
    *out << w.name;
}

class ConsoleWayOut : public testing::TestWithParam<WayOut>
{
};

TEST_P(ConsoleWayOut, RestoresTheTerminalAndEndsAsThatWayEnds)
{
    const WayOut &way = GetParam();
    test_support::PtyChild child({}, serve_keys);
    ASSERT_TRUE(child.wait_for_screen("READY"));
    ASSERT_TRUE(is_raw(child.settings()));
    if (way.sent_signal != 0) {
        child.signal(way.sent_signal);
    }
    child.type(way.typed);
    const test_support::Ended end = child.finish();
    if (way.ended_by_signal != 0) {
        ASSERT_TRUE(end.signaled()) << test_support::describe(end);
        EXPECT_EQ(end.signal, way.ended_by_signal);
        EXPECT_EQ(child.screen().find("END"), std::string::npos) << "wrote on after the signal";
    } else {
        ASSERT_TRUE(!end.signaled()) << test_support::describe(end);
        EXPECT_EQ(end.status, way.exit_status);
    }
    EXPECT_TRUE(test_support::same_settings(child.settings(), child.before));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConsoleWayOut,
    testing::Values(WayOut{"q", "q", 0, 0, 0},
                    // Ctrl-C is a key in raw mode; the key test ends the program with it.
                    WayOut{"ctrl_c_typed", "\x03", 0, SIGINT, 0},
                    WayOut{"ctrl_c_after_keys", "S1\x03q", 0, SIGINT, 0},
                    WayOut{"sigint", "", SIGINT, SIGINT, 0},
                    WayOut{"sigterm", "", SIGTERM, SIGTERM, 0},
                    WayOut{"sighup", "", SIGHUP, SIGHUP, 0},
                    WayOut{"sigquit", "", SIGQUIT, SIGQUIT, 0}, WayOut{"crash", "x", 0, SIGSEGV, 0},
                    WayOut{"abort", "a", 0, SIGABRT, 0},
                    WayOut{"exit_without_console_end", "e", 0, 0, 3},
                    // Ctrl-Z and Ctrl-S/Ctrl-Q are keys; SIGTSTP from outside
                    // does not stop a program whose terminal is raw.
                    WayOut{"ctrl_z_ctrl_s_ctrl_q_are_keys", "\x1a\x13\x11q", 0, 0, 0},
                    WayOut{"sigtstp_ignored", "q", SIGTSTP, 0, 0}),
    [](const testing::TestParamInfo<WayOut> &param_info) {
        return std::string(param_info.param.name);
    });

TEST(ConsoleOnTerminal, HangUpEndsTheProgramAsSighupWould)
{
    // Not the controlling terminal, so no SIGHUP comes from the kernel: the
    // console itself must notice that its terminal is gone.
    test_support::PtyChild child({}, serve_keys);
    ASSERT_TRUE(child.wait_for_screen("READY"));
    child.hang_up();
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(end.signaled()) << test_support::describe(end);
    EXPECT_EQ(end.signal, SIGHUP);
}

// Three passes of a status-block-like frame, each ending at the key test.
// The child checks that each pass went out in exactly one write, at the
// key test; the parent checks what arrived on the screen.
int three_passes(int report_fd)
{
    start_recording();
    console_open(nullptr);
    for (int pass = 0; pass < 3; ++pass) {
        for (int input = 31; input >= 0; --input) {
            console_printf("%c", input == pass ? '1' : '0');
        }
        console_printf("  ");
        console_direct_char('1');
        console_direct_char('0');
        console_printf("\n\nCh  Counts  Volts");
        console_printf("\n%2d    %4d  %5.3f", 10, -32768, -40.01);
        console_printf("  %6.2f degC\n", 999.99);
        console_printf("%c[80D", 27);
        console_printf("%c[14A", 27);
        if (writes_to(1).size() != static_cast<std::size_t>(pass)) {
            report(report_fd, "wrote before the key test\n");
            return 1;
        }
        console_key_waiting();
        std::vector<std::size_t> sizes = writes_to(1);
        if (sizes.size() != static_cast<std::size_t>(pass) + 1) {
            report(report_fd, "pass " + std::to_string(pass) + " took " +
                                  std::to_string(sizes.size() - static_cast<std::size_t>(pass)) +
                                  " writes\n");
            return 1;
        }
    }
    console_line("bye");
    return console_end(0);
}

TEST(ConsoleOnTerminal, EachPassGoesOutInOneWriteInTheOrderWritten)
{
    test_support::PtyChild child({}, three_passes);
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled());
    EXPECT_EQ(end.status, 0) << child.report();
    std::string frame = "  10\r\n\r\nCh  Counts  Volts\r\n10    -32768  -40.010  999.99 degC\r\n"
                        "\x1b[80D\x1b[14A";
    std::string expected;
    for (int pass = 0; pass < 3; ++pass) {
        std::string inputs(32, '0');
        inputs[static_cast<std::size_t>(31 - pass)] = '1';
        expected += inputs + frame;
    }
    expected += "bye\r\n";
    EXPECT_EQ(child.screen(), expected);
}

// Standard output to a file: 512-byte blocks, the rest at the end; the
// direct characters go to the controlling terminal at each key test, or
// nowhere when there is none.
constexpr int REDIRECTED_LINES = 60; // "line NN" and CR LF: 9 bytes each, 540 in all

std::string redirected_text()
{
    std::string text;
    for (int i = 0; i < REDIRECTED_LINES; ++i) {
        text += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    }
    return text;
}

int redirected(int report_fd, bool has_terminal)
{
    start_recording();
    console_open(nullptr);
    for (int i = 0; i < REDIRECTED_LINES; ++i) {
        console_printf("line %02d\n", i);
    }
    console_direct_char('1');
    console_direct_char('0');
    console_key_waiting();
    if (writes_to(1) != std::vector<std::size_t>({512})) {
        report(report_fd, "standard output before the end: " + std::to_string(writes_to(1).size()) +
                              " writes\n");
        return 1;
    }
    std::size_t direct_writes = recorded_writes().size() - 1;
    if (direct_writes != (has_terminal ? 1u : 0u)) {
        report(report_fd, "direct characters took " + std::to_string(direct_writes) + " writes\n");
        return 1;
    }
    console_end(0);
    if (writes_to(1) != std::vector<std::size_t>({512, 9 * REDIRECTED_LINES - 512})) {
        report(report_fd, "the rest of standard output did not go out at the end\n");
        return 1;
    }
    return 0;
}

TEST(ConsoleRedirected, OutputGoesToTheFileAndDirectCharactersToTheTerminal)
{
    test_support::Wiring wiring;
    wiring.output_is_terminal = false;
    wiring.controlling = true;
    test_support::PtyChild child(wiring, [](int report_fd) { return redirected(report_fd, true); });
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled());
    EXPECT_EQ(end.status, 0) << child.report();
    EXPECT_EQ(child.screen(), "10");
    EXPECT_EQ(child.output_file(), redirected_text());
    EXPECT_TRUE(test_support::same_settings(child.settings(), child.before));
}

TEST(ConsoleRedirected, DirectCharactersGoNowhereWithoutAControllingTerminal)
{
    test_support::Wiring wiring;
    wiring.output_is_terminal = false;
    test_support::PtyChild child(wiring,
                                 [](int report_fd) { return redirected(report_fd, false); });
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled());
    EXPECT_EQ(end.status, 0) << child.report();
    EXPECT_EQ(child.screen(), "");
    EXPECT_EQ(child.output_file(), redirected_text());
}

// Keys from a pipe: its bytes in order, decoded; then never a key again, and
// the terminal (standard output) is left as it was.
int piped_keys(int report_fd)
{
    console_open(nullptr);
    std::string codes;
    int taken = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (taken < 7 && Clock::now() < deadline) {
        if (console_key_waiting()) {
            codes += std::to_string(console_key_read()) + " ";
            ++taken;
        }
    }
    for (int i = 0; i < 100; ++i) {
        if (console_key_waiting()) {
            codes += "extra ";
        }
    }
    codes += "read:" + std::to_string(console_key_read()); // returns, never hangs
    report(report_fd, codes);
    return console_end(0);
}

TEST(ConsolePipedInput, KeysAreTheBytesInOrderAndNoneAfterTheEnd)
{
    test_support::Wiring wiring;
    wiring.input_is_terminal = false;
    wiring.piped_input = "S12\r\x1b[6~q";
    test_support::PtyChild child(wiring, piped_keys);
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(!end.signaled());
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(child.report(), "83 49 50 13 0 81 113 read:27");
    EXPECT_TRUE(test_support::same_settings(child.settings(), child.before));
}

TEST(ConsolePipedInput, CtrlCEndsTheProgramAtTheKeyTest)
{
    test_support::Wiring wiring;
    wiring.input_is_terminal = false;
    wiring.piped_input = "S1\x03q";
    test_support::PtyChild child(wiring, serve_keys);
    const test_support::Ended end = child.finish();
    ASSERT_TRUE(end.signaled()) << test_support::describe(end);
    EXPECT_EQ(end.signal, SIGINT);
    EXPECT_EQ(child.screen(), "READY");
}

} // namespace
