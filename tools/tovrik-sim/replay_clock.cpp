/*
 * Gives replay() steady-clock nanoseconds and hands its deadlines, as time points, to the stop
 * signals to wait on; a stop asked through stop() is looked at first, so no wait begins after it.
 */
#include "replay_clock.h"

#include <chrono>

namespace tovrik_sim
{

using Time = tools_common::StopSignals::Time;

std::int64_t SignalClock::now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SignalClock::wait_until(std::int64_t deadline_ns)
{
    if (stopped_) {
        return false;
    }
    // NEVER_NS means no deadline, so it becomes the latest time point instead of being converted.
    const Time deadline = deadline_ns == NEVER_NS ? Time::max()
                                                  : Time(std::chrono::duration_cast<Time::duration>(
                                                        std::chrono::nanoseconds(deadline_ns)));
    return stop_.wait_until(deadline);
}

bool SignalClock::stop_requested()
{
    return stopped_ || stop_.requested();
}

} // namespace tovrik_sim
