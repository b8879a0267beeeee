/*
 * Reckons slots and their due times from the start alone, so lateness never adds up.
 */
#include "sample_schedule.h"

namespace tovrik_io
{

std::uint64_t next_slot(SteadyTime start, std::chrono::nanoseconds interval, std::uint64_t done,
                        SteadyTime now)
{
    const std::uint64_t next = done + 1;
    if (now <= slot_time(start, interval, next)) {
        return next;
    }
    // Late: the first slot at or after `now`.
    const auto late = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    // Division rounded up, so the interval must be above zero. At an interval of 100 ns, 250 ns
    // late gives slot 3, and exactly 200 gives slot 2.
    const auto step = interval.count();
    return static_cast<std::uint64_t>((late + step - 1) / step);
}

SteadyTime slot_time(SteadyTime start, std::chrono::nanoseconds interval, std::uint64_t slot)
{
    return start + std::chrono::duration_cast<SteadyTime::duration>(
                       interval * static_cast<std::int64_t>(slot));
}

} // namespace tovrik_io
