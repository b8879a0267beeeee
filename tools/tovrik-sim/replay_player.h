// Playing a recording back: which rows (--from, --to), when (each row at its
// time after the first row's, divided by the speed, on absolute deadlines so
// that no delay adds up), and again (--loop).
//
// Two passes over a recording: check_recording() reads every sample once and
// refuses the recording at its first bad line before anything is played; it
// gives the plan for replay(), which reads the rows of the range again from
// where the plan says and sets the board from each.  The clock, the board and
// the samples are given, so that all of it runs in tests without a file, a
// board or real time.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "recording_file.h"
#include "tools/common/recording/reader.h"
#include "value_parse.h"

namespace tovrik_sim
{

// A point in a recording given on the command line: a time after its first
// row (90, 90.5, 1:30, 1:02:03.250; hours, minutes and seconds; or with its
// unit as every command takes a time, 1500ms, 1.5s) or an
// instant as the recording writes it (2026-12-22T21:30:00.123+01:00).
struct RangeTime {
    bool instant = false;
    std::int64_t ns = 0; // after the first row, or since 1970-01-01 UTC when `instant`
};
Parsed<RangeTime> parse_range_time(std::string_view text);

// --speed: a finite decimal 0 or above (1 as recorded, 2 twice as fast, 0
// without waiting).
std::optional<double> parse_speed(std::string_view text);

struct ReplayRange {
    std::optional<RangeTime> from; // none: the first row
    std::optional<RangeTime> to;   // none: the last row
};

// What the checking pass found, and what replay() needs.  Times are
// nanoseconds of recording time after the first row.
struct ReplayPlan {
    std::uint64_t samples = 0;       // in the whole recording
    std::int64_t first_ns = 0;       // the first row's instant
    std::int64_t length_ns = 0;      // from the first row to the last
    std::int64_t from_ns = 0;        // where play starts (before the first row: at it)
    std::int64_t to_ns = 0;          // rows after this are not played
    RowPlace start;                  // the row in force at from_ns, played first
    std::uint64_t rows = 0;          // rows played a pass, the start row included
    std::uint64_t relay_changes = 0; // rows of the range whose relays differ from the row before
    // The recording time a pass lasts before --loop starts it again: up to
    // --to when given inside the recording; else to the last row, which is
    // then held as long as the gap before it.  0 when the range is one row.
    std::int64_t pass_ns = 0;
};

// Reads every sample of `source` (placed after its header) and gives the plan,
// or one line naming what is wrong: the first bad line, a time that goes back
// before the row above, no samples, --from past the last row, --to before
// --from.
Parsed<ReplayPlan> check_recording(SampleSource &source, const ReplayRange &range);

// The time and the stop request replay() runs on.
class ReplayClock
{
  public:
    virtual ~ReplayClock() = default;
    virtual std::int64_t now_ns() = 0; // a steady clock
    // Returns at `deadline_ns` (or at once when it has passed), or earlier
    // when a stop is asked; then false.
    virtual bool wait_until(std::int64_t deadline_ns) = 0;
    virtual bool stop_requested() = 0;
};

struct ReplayProgress {
    std::int64_t elapsed_ns = 0;  // since play began
    std::int64_t position_ns = 0; // recording time of the row in force, after the first row
    std::int64_t length_ns = 0;   // of the whole recording
    std::uint64_t row = 0;        // rows of this pass played, 1..rows
    std::uint64_t rows = 0;       // a pass's rows
    std::uint64_t pass = 1;       // 1, 2, ... with --loop
};

struct ReplayOptions {
    double speed = 1.0; // 2: twice as fast; 0: no waiting at all
    bool loop = false;
    // Called after each row is set, and at least every `progress_tick_ns`
    // while waiting for the next one (when set).
    std::function<void(const ReplayProgress &)> progress;
    std::int64_t progress_tick_ns = 200'000'000;
};

enum class ReplayEnd {
    finished, // the range was played (without --loop)
    stopped,  // a stop was asked
    changed,  // the file no longer reads as it did when checked; `error` says where
};

struct ReplayResult {
    ReplayEnd end = ReplayEnd::finished;
    std::string error;
    std::uint64_t rows_set = 0; // over all passes
};

// Sets the board from each row of the plan's range through `apply`, row k of
// pass p at start + (p * pass_ns + (row time - from_ns)) / speed.  With --loop
// and a range of one row the row is set once and held until a stop.
ReplayResult replay(SampleSource &source, const ReplayPlan &plan, const ReplayOptions &options,
                    ReplayClock &clock, const std::function<void(const Sample &)> &apply);

inline constexpr std::int64_t NEVER_NS = std::numeric_limits<std::int64_t>::max();

} // namespace tovrik_sim
