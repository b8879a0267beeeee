// The real clock for replay(): the monotonic clock, waits that wake at once
// on a stop signal (SIGINT, SIGTERM, SIGHUP), and the stop asked by one of
// them, through the run's stop signals (tools/common/stop_signals.h).
#pragma once

#include "replay_player.h"
#include "tools/common/stop_signals.h"

namespace tovrik_sim
{

class SignalClock final : public ReplayClock
{
  public:
    explicit SignalClock(const tools_common::StopSignals &stop) : stop_(stop) {}

    std::int64_t now_ns() override;
    bool wait_until(std::int64_t deadline_ns) override;
    bool stop_requested() override;
    // Asks for the stop from inside, as a stop signal would.
    void stop() { stopped_ = true; }

  private:
    const tools_common::StopSignals &stop_;
    bool stopped_ = false;
};

} // namespace tovrik_sim
