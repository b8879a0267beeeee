// Samples on absolute times: sample k is due at start + k * interval on the
// monotonic clock, so the time a sample takes never shifts the ones after it
// and the interval does not drift.  A slot that has already gone by when the
// previous sample is done (the board was slower than the interval) is
// skipped rather than bunched.
#pragma once

#include <chrono>
#include <cstdint>

namespace tovrik_io
{

using SteadyTime = std::chrono::steady_clock::time_point;

// The number of the first slot after `done` that is not yet past at `now`.
std::uint64_t next_slot(SteadyTime start, std::chrono::nanoseconds interval, std::uint64_t done,
                        SteadyTime now);

// When slot `slot` is due.
SteadyTime slot_time(SteadyTime start, std::chrono::nanoseconds interval, std::uint64_t slot);

} // namespace tovrik_io
