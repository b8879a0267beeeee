// The times of a trace's lines: each access carries the time of the driver
// operation that made it (the board records one time per operation, see
// sim/operation_record.h), shown as seconds since boot and as the wall clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_control.h"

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

// The operations read so far, to look the time of an access up in.
class OperationTimes
{
  public:
    // Adds what a read of one ring gave, in order of number; an operation
    // read again (it was under way) replaces the one held.  At most `keep` of
    // them are held, the oldest dropped first.
    void add(const std::vector<sim::OperationStamp> &stamps);

    // The time of the operation that made access `sequence`; none when no
    // operation held made it (an access outside the driver's operations, or
    // one older than the operations held).
    std::optional<std::uint64_t> at(std::uint64_t sequence) const;

    explicit OperationTimes(std::size_t keep) : keep_(keep) {}

  private:
    std::deque<sim::OperationStamp> held_;
    std::size_t keep_;
};

} // namespace tovrik_sim
