// The stop signals of a run that goes on until told: each of them, whether
// it comes between two waits or during one, ends the run's wait at once
// instead of the program, and what the program had before is put back.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tools/common/stop_signals.h"

namespace
{

using namespace std::chrono_literals;
using tools_common::StopSignals;

constexpr int STOPS[] = {SIGINT, SIGTERM, SIGHUP};

// Far enough that a wait that does not wake on the stop fails the test by
// its time-out rather than passing by luck.
StopSignals::Time in_an_hour()
{
    return std::chrono::steady_clock::now() + 1h;
}

TEST(StopSignals, AStopBetweenWaitsIsSeenAtOnceAndEndsTheNextWait)
{
    for (const int signal : STOPS) {
        SCOPED_TRACE(strsignal(signal));
        const StopSignals stop;
        EXPECT_FALSE(stop.requested());
        ASSERT_EQ(::raise(signal), 0); // held back: the program goes on
        EXPECT_TRUE(stop.requested());
        EXPECT_FALSE(stop.wait_until(in_an_hour()));
        EXPECT_FALSE(stop.wait_until(std::chrono::steady_clock::now()));
    }
}

TEST(StopSignals, AStopDuringAWaitEndsIt)
{
    for (const int signal : STOPS) {
        SCOPED_TRACE(strsignal(signal));
        const StopSignals stop;
        // Started after the signals are held back, so that only the wait
        // can take the signal.
        std::thread sender([signal] {
            std::this_thread::sleep_for(20ms);
            ::kill(::getpid(), signal);
        });
        EXPECT_FALSE(stop.wait_until(StopSignals::Time::max()));
        sender.join();
        EXPECT_TRUE(stop.requested());
    }
}

TEST(StopSignals, AWaitWithoutAStopLastsUntilItsTime)
{
    const StopSignals stop;
    const auto until = std::chrono::steady_clock::now() + 5ms;
    EXPECT_TRUE(stop.wait_until(until));
    EXPECT_GE(std::chrono::steady_clock::now(), until);
    EXPECT_FALSE(stop.requested());
}

volatile std::sig_atomic_t own_handler_calls = 0;
void own_handler(int)
{
    own_handler_calls = own_handler_calls + 1;
}

// A stop still held back at the end goes to the run's handler, not to the
// program's own put back after it; the mask is the program's again.
TEST(StopSignals, PutsBackTheHandlersAndTheMaskFound)
{
    struct sigaction own {
    };
    own.sa_handler = own_handler;
    sigemptyset(&own.sa_mask);
    struct sigaction before {
    };
    ASSERT_EQ(::sigaction(SIGTERM, &own, &before), 0);
    own_handler_calls = 0;
    {
        const StopSignals stop;
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(stop.requested());
    }
    EXPECT_EQ(own_handler_calls, 0);
    struct sigaction after {
    };
    ASSERT_EQ(::sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, own_handler);
    sigset_t mask;
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &mask), 0);
    for (const int signal : STOPS) {
        EXPECT_EQ(sigismember(&mask, signal), 0) << strsignal(signal);
    }
}

} // namespace
