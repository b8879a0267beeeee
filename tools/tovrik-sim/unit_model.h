// The simulated unit under test: how the bench file's simulate part answers
// the relays, as a function of time.  The model holds no board: the bench
// command feeds it the latched relays and writes what it answers.
//
// Each answer follows its relays with a transport delay: the board sees every
// change of the relays' expression `delay` later, however short the change
// was.  A channel's value then runs linearly from where it stood to its new
// value over `ramp`, with noise added on top at every step; the thermistor's
// temperature rises while its relays hold and falls back toward ambient
// otherwise.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "board/board_facts.h"
#include "tools/common/bench/bench_file.h"

namespace tovrik_sim
{

using Micros = std::chrono::microseconds;

// A level seen `delay` after it changed.
class DelayedLevel
{
  public:
    DelayedLevel(bool level, Micros delay) : delay_(delay), seen_(level), latest_(level) {}
    // The level at `now` now changed to `level` (or stays).
    void feed(Micros now, bool level);
    // The level the board sees at `now`; later changes stay pending.
    bool seen(Micros now);
    // When the next pending change is due, if any.
    std::optional<Micros> next_due() const;
    // When the level seen last changed (0 before any change).
    Micros seen_since() const { return seen_since_; }

  private:
    struct Change {
        Micros at;
        bool level;
    };
    Micros delay_;
    bool seen_;
    bool latest_;
    Micros seen_since_{0};
    std::deque<Change> pending_;
};

// What the unit answers at one moment.
struct UnitAnswer {
    std::uint32_t input_mask = 0; // the inputs the unit drives
    std::uint32_t inputs = 0;     // their levels
    std::array<std::optional<std::uint16_t>, ANALOG_CHANNELS> counts{}; // the channels it drives
};

class UnitModel
{
  public:
    // `relays` are the latched relays when the bench starts: the unit is
    // already in the state they give, without waiting its delays.
    UnitModel(const bench::BenchFile &bench, std::uint32_t relays, std::uint32_t seed);

    // The answer at `now` (time since the start; it never goes back), for
    // the relays latched now.
    UnitAnswer step(Micros now, std::uint32_t relays);

    // The earliest time a delayed change is due, if any is pending.
    std::optional<Micros> next_due() const;

  private:
    struct InputState {
        unsigned input;
        const bench::RelayExpression *follows;
        DelayedLevel level;
    };
    struct ChannelState {
        const bench::ChannelAnswer *answer;
        DelayedLevel on;
        bool target_on;
        double from_volts; // where the running ramp started
        Micros ramp_start;
    };
    // Where a channel stands at `at` on its running ramp, without the noise.
    static double ramp_volts(const ChannelState &channel, Micros at);
    struct HeatState {
        const bench::HeatAnswer *answer;
        double celsius;
        Micros last;
    };

    std::vector<InputState> inputs_;
    std::vector<ChannelState> channels_;
    std::optional<HeatState> heat_;
    std::mt19937 noise_;
};

// The converter word nearest `volts` (clamped to the signed 16-bit range).
std::uint16_t count_for_volts(double volts);

} // namespace tovrik_sim
