/*
 * Measures how far the wall clock is from the monotonic clock and writes a monotonic time as text
 * in either form.
 */
#include "trace_times.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "tools/common/recording/time.h"

namespace tovrik_sim
{

namespace
{

std::int64_t clock_ns(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

std::int64_t wall_clock_offset_ns()
{
    const std::int64_t mono_before = clock_ns(CLOCK_MONOTONIC);
    const std::int64_t real = clock_ns(CLOCK_REALTIME);
    const std::int64_t mono_after = clock_ns(CLOCK_MONOTONIC);
    // The wall clock was read between the two monotonic readings, so it is set against their
    // midpoint: 1000 and 1400 give 1200.
    return real - (mono_before + (mono_after - mono_before) / 2);
}

std::string monotonic_text(std::uint64_t mono_ns)
{
    char text[32];
    // Cuts to the microsecond without rounding, and %06 keeps leading zeros: 1999999999 ns gives
    // 1.999999, and 2000005000 ns gives 2.000005.
    std::snprintf(text, sizeof text, "%llu.%06llu",
                  static_cast<unsigned long long>(mono_ns / 1000000000u),
                  static_cast<unsigned long long>(mono_ns % 1000000000u / 1000u));
    return text;
}

std::string wall_text(std::uint64_t mono_ns, std::int64_t wall_offset_ns)
{
    const std::int64_t wall = static_cast<std::int64_t>(mono_ns) + wall_offset_ns;
    return recording::local_timestamp(
        std::chrono::system_clock::time_point(std::chrono::nanoseconds(wall)), 6);
}

} // namespace tovrik_sim
