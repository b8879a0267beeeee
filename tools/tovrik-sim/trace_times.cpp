#include "tools/tovrik-sim/trace_times.h"

#include <algorithm>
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
    return real - (mono_before + (mono_after - mono_before) / 2);
}

std::string monotonic_text(std::uint64_t mono_ns)
{
    char text[32];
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

void OperationTimes::add(const std::vector<sim::OperationStamp> &stamps)
{
    for (const sim::OperationStamp &stamp : stamps) {
        while (!held_.empty() && held_.back().number >= stamp.number) {
            held_.pop_back(); // read again: the newer read replaces it
        }
        held_.push_back(stamp);
    }
    while (held_.size() > keep_) {
        held_.pop_front();
    }
}

std::optional<std::uint64_t> OperationTimes::at(std::uint64_t sequence) const
{
    // The newest operation that began at or before the access: its first
    // accesses never decrease with its number.
    const auto after = std::upper_bound(held_.begin(), held_.end(), sequence,
                                        [](std::uint64_t wanted, const sim::OperationStamp &stamp) {
                                            return wanted < stamp.first;
                                        });
    if (after == held_.begin()) {
        return std::nullopt;
    }
    const sim::OperationStamp &stamp = *(after - 1);
    // One under way covers everything up to the next operation's start.
    const bool made_it = stamp.last == SIM_OPERATION_OPEN
                             ? after == held_.end() || sequence < after->first
                             : sequence <= stamp.last;
    if (!made_it) {
        return std::nullopt;
    }
    return stamp.mono_ns;
}

} // namespace tovrik_sim
