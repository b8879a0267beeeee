// The real clock for replay(): CLOCK_MONOTONIC, waits that wake at once on a
// stop signal (SIGINT, SIGTERM, SIGHUP), and the stop asked by one of them.
#pragma once

#include <csignal>
#include <cstddef>

#include "replay_player.h"

namespace tovrik_sim
{

// While one exists, the stop signals only set its stop flag (their handlers
// before it are put back at its end).  One at a time.
class SignalClock final : public ReplayClock
{
  public:
    SignalClock();
    ~SignalClock() override;
    SignalClock(const SignalClock &) = delete;
    SignalClock &operator=(const SignalClock &) = delete;

    std::int64_t now_ns() override;
    bool wait_until(std::int64_t deadline_ns) override;
    bool stop_requested() override;
    // Asks for the stop from inside, as a stop signal would.
    void stop();

  private:
    static constexpr std::size_t SIGNALS = 3;
    sigset_t set_;
    struct sigaction previous_[SIGNALS];
};

} // namespace tovrik_sim
