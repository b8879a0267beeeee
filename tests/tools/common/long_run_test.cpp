// The shape of a run that goes on until told: the board looked at when a
// look is due and once more at the end, a loss told in place of the summary
// and failing the run, the progress line only on a terminal, and a stop
// signal ending the run's waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "tools/common/exit_status.h"
#include "tools/common/long_run.h"
#include "tools/common/report.h"

namespace
{

using namespace std::chrono_literals;
using tools_common::LongRun;
using tools_common::LongRunSetup;

// A board that is lost after `whole_looks` looks, counting them.
struct Board {
    int whole_looks = 0;
    int looks = 0;
    std::function<std::string()> check()
    {
        return [this] { return ++looks > whole_looks ? "state file cut short while in use" : ""; };
    }
};

class LongRunTest : public ::testing::Test
{
  protected:
    void SetUp() override { tools_common::set_program_name("tool"); }
};

// Stderr onto a pseudo-terminal (or a plain file) for the life of the
// object: what the run writes there is read back from the other side.
class StderrOnto
{
  public:
    explicit StderrOnto(bool terminal)
    {
        saved_ = ::dup(STDERR_FILENO);
        if (terminal) {
            side_ = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (side_ >= 0 && ::grantpt(side_) == 0 && ::unlockpt(side_) == 0) {
                const int screen = ::open(::ptsname(side_), O_RDWR | O_NOCTTY);
                ::dup2(screen, STDERR_FILENO);
                ::close(screen);
            }
            ::fcntl(side_, F_SETFL, O_NONBLOCK);
        } else {
            char name[] = "/tmp/long-run-test-XXXXXX";
            side_ = ::mkstemp(name);
            ::unlink(name);
            ::dup2(side_, STDERR_FILENO);
        }
    }
    ~StderrOnto()
    {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(side_);
    }
    bool is_terminal() const { return ::isatty(STDERR_FILENO) == 1; }
    // What reached the terminal since the last call, once it has been quiet
    // for a while (the terminal hands writes on in the background; its "\n"
    // comes out as "\r\n").
    std::string taken()
    {
        std::string text;
        char bytes[256];
        pollfd ready{side_, POLLIN, 0};
        while (::poll(&ready, 1, 200) > 0) {
            const ssize_t n = ::read(side_, bytes, sizeof bytes);
            if (n <= 0) {
                break;
            }
            text.append(bytes, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int saved_ = -1;
    int side_ = -1;
};

TEST_F(LongRunTest, LooksAtTheBoardWhenALookIsDueAndOnceMoreAtTheEnd)
{
    Board board{.whole_looks = 1};
    LongRun run({.stop_signals = false, .board_check = board.check(), .check_every = 1h});
    EXPECT_FALSE(run.board_lost()); // the first look is taken at once
    EXPECT_FALSE(run.board_lost()); // the next is an hour away
    EXPECT_EQ(board.looks, 1);
    EXPECT_EQ(run.loss(), "");

    bool summed_up = false;
    testing::internal::CaptureStderr();
    const int status = run.end([&] {
        summed_up = true;
        return tools_common::EXIT_OK;
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: state file cut short while in use\n");
    EXPECT_EQ(status, tools_common::EXIT_FAILED);
    EXPECT_FALSE(summed_up) << "a lost board's run gives no summary";
    EXPECT_EQ(board.looks, 2);
}

TEST_F(LongRunTest, ALossFoundStaysFoundWithoutLookingAgain)
{
    Board board{.whole_looks = 2};
    LongRun run({.stop_signals = false, .board_check = board.check()});
    EXPECT_FALSE(run.board_lost());
    EXPECT_FALSE(run.board_lost());
    EXPECT_TRUE(run.board_lost());
    EXPECT_TRUE(run.board_lost());
    EXPECT_EQ(board.looks, 3);
    EXPECT_EQ(run.loss(), "state file cut short while in use");
}

TEST_F(LongRunTest, TheEndOfAWholeRunIsItsSummary)
{
    const struct {
        const char *name;
        std::function<std::string()> check;
    } boards[] = {{"a board that stays whole", [] { return std::string(); }},
                  {"no board to lose", nullptr}};
    for (const auto &c : boards) {
        SCOPED_TRACE(c.name);
        LongRun run({.stop_signals = false, .board_check = c.check});
        EXPECT_FALSE(run.board_lost());
        testing::internal::CaptureStderr();
        EXPECT_EQ(run.end([] { return tools_common::EXIT_TIMED_OUT; }),
                  tools_common::EXIT_TIMED_OUT);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(LongRunTest, ALossTheToolTellsItselfStillFailsTheRun)
{
    Board board{.whole_looks = 0};
    LongRun run({.stop_signals = false, .board_check = board.check(), .tell_loss = false});
    EXPECT_TRUE(run.board_lost());
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.end([] { return tools_common::EXIT_OK; }), tools_common::EXIT_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LongRunTest, AStopSignalEndsTheWaitsOfARunThatTakesThem)
{
    LongRun run({});
    EXPECT_FALSE(run.stopped());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(run.stopped());
    EXPECT_FALSE(run.wait_until(std::chrono::steady_clock::now() + 1h));
}

TEST_F(LongRunTest, ALiveViewTakesNoStopSignals)
{
    LongRun run({.stop_signals = false});
    struct sigaction now {
    };
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    EXPECT_FALSE(run.stopped());
    EXPECT_TRUE(run.wait_until(std::chrono::steady_clock::now()));
}

TEST_F(LongRunTest, TheProgressLineIsOnlyForATerminal)
{
    StderrOnto file(false);
    LongRun run({.stop_signals = false, .progress_every = 1ms});
    EXPECT_FALSE(run.progress_shown());
    run.show_progress([]() -> std::string {
        ADD_FAILURE() << "progress made for a file";
        return "";
    });
}

TEST_F(LongRunTest, ProgressIsRewrittenWhenDueAndKeptOrClearedAtTheEnd)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "cleared");
        StderrOnto terminal(true);
        if (!terminal.is_terminal()) {
            GTEST_SKIP() << "no pseudo-terminal to be had";
        }
        LongRun run({.stop_signals = false, .progress_every = 1h});
        ASSERT_TRUE(run.progress_shown());
        run.show_progress([] { return std::string("row 1"); });
        run.show_progress([] { return std::string("row 2"); }); // not due for an hour
        EXPECT_EQ(terminal.taken(), "\r\x1b[Krow 1");
        if (kept) {
            run.keep_progress("row 3 of 3");
        }
        EXPECT_EQ(run.end([] { return tools_common::EXIT_OK; }), tools_common::EXIT_OK);
        EXPECT_EQ(terminal.taken(), kept ? "\r\x1b[Krow 3 of 3\r\n" : "\r\x1b[K");
    }
}

} // namespace
