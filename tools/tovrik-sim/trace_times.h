// The times of a trace's lines: each access carries the time of the driver
// operation that made it (SimState::operation_mono_ns), shown as seconds
// since boot and as the wall clock.
#pragma once

#include <cstdint>
#include <string>

namespace tovrik_sim
{

// CLOCK_REALTIME - CLOCK_MONOTONIC now, in nanoseconds: what turns a
// monotonic time into the wall clock.  Read once when a listing starts, so
// a wall clock stepped after that is not followed.
std::int64_t wall_clock_offset_ns();

// "12345.678901": seconds since boot to the microsecond.
std::string monotonic_text(std::uint64_t mono_ns);

// The wall clock of a monotonic time, as the recordings write their times
// but to the microsecond: "2026-12-22T21:30:00.123456+01:00".
std::string wall_text(std::uint64_t mono_ns, std::int64_t wall_offset_ns);

} // namespace tovrik_sim
