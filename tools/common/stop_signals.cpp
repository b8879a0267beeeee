#include "tools/common/stop_signals.h"

#include <poll.h>

#include <ctime>

namespace tools_common
{
namespace
{

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stop_flag = 0;
volatile std::sig_atomic_t stop_count = 0;

void on_stop(int)
{
    stop_flag = 1;
    stop_count = stop_count + 1;
}

} // namespace

StopSignals::StopSignals()
{
    stop_flag = 0;
    stop_count = 0;
    struct sigaction action {
    };
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait returns on the signal
    sigset_t held;
    sigemptyset(&held);
    for (int i = 0; i < 3; ++i) {
        sigaction(STOP_SIGNALS[i], &action, &previous_[i]);
        sigaddset(&held, STOP_SIGNALS[i]);
    }
    sigprocmask(SIG_BLOCK, &held, &previous_mask_);
}

StopSignals::~StopSignals()
{
    // The mask first: a signal still held back then goes to our handler,
    // not to the disposition put back.
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
    for (int i = 0; i < 3; ++i) {
        sigaction(STOP_SIGNALS[i], &previous_[i], nullptr);
    }
}

unsigned long stop_signals_seen()
{
    unsigned long seen = static_cast<unsigned long>(stop_count);
    sigset_t pending;
    if (sigpending(&pending) == 0) {
        for (const int signal : STOP_SIGNALS) {
            if (sigismember(&pending, signal) == 1) {
                ++seen;
            }
        }
    }
    return seen;
}

bool StopSignals::requested() const
{
    if (stop_flag != 0) {
        return true;
    }
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (const int signal : STOP_SIGNALS) {
        if (sigismember(&pending, signal) == 1) {
            return true;
        }
    }
    return false;
}

bool StopSignals::wait_until(Time when) const
{
    if (requested()) {
        return false;
    }
    sigset_t open = previous_mask_;
    for (const int signal : STOP_SIGNALS) {
        sigdelset(&open, signal);
    }
    while (stop_flag == 0) {
        if (when == Time::max()) {
            ppoll(nullptr, 0, nullptr, &open);
            continue;
        }
        const auto left = when - std::chrono::steady_clock::now();
        if (left <= Time::duration::zero()) {
            return true;
        }
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{};
        timeout.tv_sec = static_cast<std::time_t>(nanos / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
        // Lets the signals in only for the wait itself: one that came while
        // they were held back ends it at once.
        ppoll(nullptr, 0, &timeout, &open);
    }
    return false;
}

} // namespace tools_common
