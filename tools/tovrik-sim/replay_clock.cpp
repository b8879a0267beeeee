#include "replay_clock.h"

#include <poll.h>

#include <ctime>

namespace tovrik_sim
{
namespace
{

constexpr std::int64_t NS_PER_S = 1'000'000'000;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t stop_asked = 0;
void on_stop(int)
{
    stop_asked = 1;
}

} // namespace

SignalClock::SignalClock()
{
    static_assert(std::size(STOP_SIGNALS) == SIGNALS);
    stop_asked = 0;
    sigemptyset(&set_);
    struct sigaction action {
    };
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait returns on the signal
    for (std::size_t i = 0; i < SIGNALS; ++i) {
        sigaddset(&set_, STOP_SIGNALS[i]);
        sigaction(STOP_SIGNALS[i], &action, &previous_[i]);
    }
}

SignalClock::~SignalClock()
{
    for (std::size_t i = 0; i < SIGNALS; ++i) {
        sigaction(STOP_SIGNALS[i], &previous_[i], nullptr);
    }
}

std::int64_t SignalClock::now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * NS_PER_S + now.tv_nsec;
}

// The stop signals are blocked from the flag's test until ppoll, which lets
// them in while it sleeps: one that arrives in between still wakes it.
bool SignalClock::wait_until(std::int64_t deadline_ns)
{
    sigset_t outside;
    sigprocmask(SIG_BLOCK, &set_, &outside);
    while (!stop_asked) {
        const std::int64_t left = deadline_ns - now_ns();
        if (left <= 0) {
            break;
        }
        if (deadline_ns == NEVER_NS) {
            ppoll(nullptr, 0, nullptr, &outside);
        } else {
            const timespec wait{static_cast<time_t>(left / NS_PER_S),
                                static_cast<long>(left % NS_PER_S)};
            ppoll(nullptr, 0, &wait, &outside);
        }
    }
    sigprocmask(SIG_SETMASK, &outside, nullptr);
    return !stop_asked;
}

void SignalClock::stop()
{
    stop_asked = 1;
}

bool SignalClock::stop_requested()
{
    return stop_asked != 0;
}

} // namespace tovrik_sim
