// Which values the live view marks: each input, relay and channel that
// changed within the last second, so that a short flicker is seen.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "board_sample.h"

namespace tovrik_io
{

using WatchClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds MARK_TIME{1000};

struct ValueMarks {
    std::uint32_t inputs = 0;   // bit n: input n
    std::uint32_t relays = 0;   // bit n: relay n
    std::uint32_t channels = 0; // bit n: channel n (count, volts, and degC for channel 10)
    friend bool operator==(const ValueMarks &, const ValueMarks &) = default;
};

class ChangeMarks
{
  public:
    // Takes a new sample taken at `now`; the first one marks nothing.
    void update(const BoardSample &sample, WatchClock::time_point now);

    // The values that changed within MARK_TIME before `now`.
    ValueMarks at(WatchClock::time_point now) const;

  private:
    using Changed = std::optional<WatchClock::time_point>; // empty: not since the start

    std::optional<BoardSample> last_;
    std::array<Changed, DIGITAL_INPUTS> input_changed_{};
    std::array<Changed, RELAY_COUNT> relay_changed_{};
    std::array<Changed, ANALOG_CHANNELS> channel_changed_{};
};

} // namespace tovrik_io
