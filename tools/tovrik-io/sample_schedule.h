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

// The slots of one run, slot 0 at its making: each next() is when the next
// slot not yet past is due, as next_slot and slot_time reckon it.
class SampleClock
{
  public:
    explicit SampleClock(std::chrono::nanoseconds interval)
        : start_(std::chrono::steady_clock::now()), interval_(interval)
    {
    }
    SteadyTime next()
    {
        const std::uint64_t next =
            next_slot(start_, interval_, slot_, std::chrono::steady_clock::now());
        skipped_ += next - slot_ - 1;
        slot_ = next;
        return slot_time(start_, interval_, slot_);
    }
    // The slots that went by unsampled so far.
    std::uint64_t skipped() const { return skipped_; }

  private:
    SteadyTime start_;
    std::chrono::nanoseconds interval_;
    std::uint64_t slot_ = 0;
    std::uint64_t skipped_ = 0;
};

} // namespace tovrik_io
