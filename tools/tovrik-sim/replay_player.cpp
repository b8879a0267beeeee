/*
 * Turns the command line's range and speed into numbers, checks a recording from end to end, and
 * plays the chosen rows against a clock. check_recording() must come first: its plan holds the
 * place of the start row and the number of rows, and replay() seeks there and counts rows instead
 * of comparing times with the range again. Times are 64-bit nanoseconds, mostly measured from the
 * first row, and sums that could overflow are held at NEVER_NS or refused. Both passes read
 * through the same SampleSource, so a file that changes in between shows up as a failed seek, a
 * bad line or an early end.
 */
#include "replay_player.h"

#include "tools/common/tool_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tovrik_sim
{
namespace
{

constexpr std::int64_t NS_PER_S = 1'000'000'000;

template <typename T> Parsed<T> failed(std::string message)
{
    return {std::nullopt, std::move(message)};
}

// Digits alone, read to the last character. from_chars would take a leading minus, so signs are
// refused by hand; a number too large for 64 bits comes back in ec and gives nothing.
std::optional<std::int64_t> whole(std::string_view text)
{
    std::int64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// SS or SS.fffffffff as nanoseconds.
std::optional<std::int64_t> seconds_ns(std::string_view text)
{
    const std::size_t dot = text.find('.');
    const auto seconds = whole(text.substr(0, dot));
    // A quarter of the range, about 73 years, is the limit for one part, so that seconds, minutes
    // and hours added together in duration_ns() still fit in 64 bits.
    if (!seconds || *seconds > NEVER_NS / NS_PER_S / 4) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = text.substr(dot + 1);
        if (digits.empty() || digits.size() > 9 || !whole(digits)) {
            return std::nullopt;
        }
        fraction = *whole(digits);
        // Pads the fraction to nine digits: "25" is 25 with seven zeros to add, so 250,000,000 ns.
        for (std::size_t n = digits.size(); n < 9; ++n) {
            fraction *= 10;
        }
    }
    return *seconds * NS_PER_S + fraction;
}

// Splits at the colons and adds up from the right, the unit growing by 60 at each step:
// "1:02:03.5" is 3.5 s, plus 2 times 60 s, plus 1 times 3600 s, so 3723.5 s.
std::optional<std::int64_t> duration_ns(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        // For the last part colon is npos, and substr cuts the oversized length at the end of the
        // text.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    if (parts.size() > 3) {
        return std::nullopt;
    }
    const auto seconds = seconds_ns(parts.back());
    // Seconds may pass 59 when they stand alone, so "90" is taken and "1:90" is not. The loop
    // below holds minutes to the same rule when hours stand before them.
    if (!seconds || (parts.size() > 1 && *seconds >= 60 * NS_PER_S)) {
        return std::nullopt;
    }
    std::int64_t total = *seconds;
    std::int64_t unit = 60 * NS_PER_S;
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        const auto count = whole(parts[i]);
        if (!count || (i > 0 && *count >= 60) || *count > NEVER_NS / unit / 4) {
            return std::nullopt;
        }
        total += *count * unit;
        unit *= 60;
    }
    return total;
}

std::string seconds_text(std::int64_t ns)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / NS_PER_S);
    return text;
}

// Needs an a of 0 or more: with a negative one, NEVER_NS - a would itself overflow.
std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    return b > NEVER_NS - a ? NEVER_NS : a + b;
}

// a - b, held at the ends of the range instead of wrapping.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        // Taking away a negative number can overflow only upwards, and a positive one only
        // downwards, so the sign of b tells which end was passed.
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

// Recording time to play time at `speed` (> 0).
std::int64_t scaled(std::int64_t ns, double speed)
{
    // At recorded speed the value skips the double, which cannot hold every nanosecond count above
    // 2^53 (about 104 days).
    if (speed == 1.0) {
        return ns;
    }
    const double play = std::round(static_cast<double>(ns) / speed);
    // The bound lies a little under 2^63, since converting a double that does not fit in 64 bits
    // is undefined. A very small speed can get there: one second at 1e-10 would be 1e19 ns.
    return play >= 9.0e18 ? NEVER_NS : static_cast<std::int64_t>(play);
}

} // namespace

Parsed<RangeTime> parse_range_time(std::string_view text)
{
    // The order of the tests matters: an instant is known by its T, then a time with a unit by its
    // final s, and what is left is read as plain or colon-separated seconds.
    if (text.find('T') != std::string_view::npos) {
        const Parsed<std::int64_t> instant = parse_recording_time(text);
        if (!instant) {
            return failed<RangeTime>(instant.error);
        }
        return {RangeTime{true, *instant}, {}};
    }
    // With its unit, a time as every command takes one ("1500ms", "1.5s");
    // a bare number here is seconds into the recording.
    if (text.ends_with("s") || text.ends_with("S")) {
        // In nanoseconds this limit is about 3.2e18, so the multiplication by 1,000,000 below
        // stays inside 64 bits.
        constexpr unsigned long LONGEST_MS = 100UL * 366 * 24 * 3600 * 1000; // a century
        const auto ms = tools_common::parse_duration_ms(text, "time", 0, LONGEST_MS);
        if (!ms) {
            return failed<RangeTime>(ms.error);
        }
        return {RangeTime{false, static_cast<std::int64_t>(*ms) * 1'000'000}, {}};
    }
    const auto ns = duration_ns(text);
    if (!ns) {
        return failed<RangeTime>("time " + tools_common::quoted(text) +
                                 " is neither a time into the recording (90, 1:30, 1:02:03.5) "
                                 "nor an instant like 2026-12-22T21:30:00.123+01:00");
    }
    return {RangeTime{false, *ns}, {}};
}

// from_chars also reads "inf" and "nan", hence the test for a finite value. Text left over after
// the number, as in "2x", refuses the whole.
std::optional<double> parse_speed(std::string_view text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Reads to the end even when the range stops earlier, because a bad line after --to must also
// refuse the recording and the length is known only at the last row.
Parsed<ReplayPlan> check_recording(SampleSource &source, const ReplayRange &range)
{
    ReplayPlan plan;
    plan.to_ns = NEVER_NS;
    std::int64_t previous_ns = 0;
    std::uint64_t previous_line = 0;
    std::int64_t last_played_ns = 0; // recording time the range's latest row plays at
    std::int64_t gap_ns = 0;         // between that row and the one before it
    std::uint32_t previous_relays = 0;
    Sample sample;
    RowPlace place;
    std::string error;
    while (true) {
        const SourceNext next = source.next(sample, place, error);
        if (next == SourceNext::end) {
            break;
        }
        if (next == SourceNext::bad) {
            return failed<ReplayPlan>(error);
        }
        // The range can be resolved only now, as an instant needs the first row's time. A --from
        // before that row is raised to 0, but a --to before it stays negative, so that the check
        // after the loop refuses it.
        if (plan.samples == 0) {
            plan.first_ns = sample.time_ns;
            const auto resolve = [&](const RangeTime &time) {
                return time.instant ? saturating_sub(time.ns, plan.first_ns) : time.ns;
            };
            plan.from_ns = range.from ? std::max<std::int64_t>(resolve(*range.from), 0) : 0;
            plan.to_ns = range.to ? resolve(*range.to) : NEVER_NS;
        } else if (sample.time_ns < previous_ns) {
            return failed<ReplayPlan>("line " + std::to_string(place.line) +
                                      ": the time goes back " +
                                      seconds_text(saturating_sub(previous_ns, sample.time_ns)) +
                                      " before the time of line " + std::to_string(previous_line));
        }
        ++plan.samples;
        previous_ns = sample.time_ns;
        previous_line = place.line;
        std::int64_t at_ns = 0;
        if (__builtin_sub_overflow(sample.time_ns, plan.first_ns, &at_ns)) {
            return failed<ReplayPlan>("line " + std::to_string(place.line) +
                                      ": the time is more than 292 years after the first row's, "
                                      "longer than a recording can span");
        }
        // Rows up to --from replace one another as the start row, and the counts begin again with
        // each. With rows at 0, 1, 2 and 3 s and --from 1.5, the row at 1 s is the start and rows
        // ends at 3. The first row is at 0 and from_ns is never negative, so a start row is always
        // found.
        if (at_ns <= plan.from_ns) {
            // The latest row at or before --from is what the board shows there.
            plan.start = place;
            plan.rows = 1;
            plan.relay_changes = 0;
            last_played_ns = plan.from_ns;
            gap_ns = 0;
        } else if (at_ns <= plan.to_ns) {
            ++plan.rows;
            if (sample.relays != previous_relays) {
                ++plan.relay_changes;
            }
            // The first gap runs from from_ns, not from the start row's own time: 0.5 s in the
            // example above, then 1 s for the row at 3 s.
            gap_ns = at_ns - last_played_ns;
            last_played_ns = at_ns;
        }
        if (at_ns <= plan.to_ns) {
            previous_relays = sample.relays;
        }
    }
    if (plan.samples == 0) {
        return failed<ReplayPlan>("line 2: the recording holds no samples");
    }
    plan.length_ns = previous_ns - plan.first_ns;
    if (plan.to_ns < plan.from_ns) {
        return failed<ReplayPlan>("--to comes before --from");
    }
    if (plan.from_ns > plan.length_ns) {
        return failed<ReplayPlan>("--from is past the recording's last row, " +
                                  seconds_text(plan.length_ns) + " after its first");
    }
    // With rows at 0 to 3 s and --from 1.5, a --to of 2.5 gives a pass of 1 s; without --to it is
    // 3 - 1.5 + 1 = 2.5 s, the last row being held for the gap before it.
    plan.pass_ns = plan.to_ns < plan.length_ns ? plan.to_ns - plan.from_ns
                                               : last_played_ns - plan.from_ns + gap_ns;
    return {plan, {}};
}

// Deadlines are all counted from the one start_ns, so a late row does not push back those after
// it. The plan must come from check_recording() on the same source.
ReplayResult replay(SampleSource &source, const ReplayPlan &plan, const ReplayOptions &options,
                    ReplayClock &clock, const std::function<void(const Sample &)> &apply)
{
    ReplayResult result;
    const std::int64_t start_ns = clock.now_ns();
    ReplayProgress progress;
    progress.rows = plan.rows;
    progress.length_ns = plan.length_ns;
    progress.position_ns = plan.from_ns;

    const auto report = [&] {
        if (options.progress) {
            progress.elapsed_ns = clock.now_ns() - start_ns;
            options.progress(progress);
        }
    };
    // Waits for a deadline, showing progress on the way; false on a stop.
    const auto wait = [&](std::int64_t deadline_ns) {
        // With progress wanted, a long wait is cut into ticks and reported between them. None is
        // reported once the deadline is reached, as the caller's own report follows when the row
        // is set.
        if (!options.progress || options.progress_tick_ns <= 0) {
            return clock.wait_until(deadline_ns);
        }
        while (true) {
            const std::int64_t now = clock.now_ns();
            if (now >= deadline_ns) {
                // A row that is already late skips the clock's wait, so the stop request has to be
                // looked at here.
                return !clock.stop_requested();
            }
            if (!clock.wait_until(
                    std::min(deadline_ns, saturating_add(now, options.progress_tick_ns)))) {
                return false;
            }
            if (clock.now_ns() < deadline_ns) {
                report();
            }
        }
    };
    const auto stopped = [&] {
        result.end = ReplayEnd::stopped;
        return result;
    };
    const auto changed = [&](std::string why) {
        result.end = ReplayEnd::changed;
        result.error = std::move(why);
        return result;
    };

    Sample sample;
    RowPlace place;
    std::string error;
    for (std::uint64_t pass = 1;; ++pass) {
        if (!source.seek(plan.start)) {
            return changed("line " + std::to_string(plan.start.line) +
                           ": cannot be read again to play it");
        }
        // Kept as a double because many passes of a long recording could overflow 64 bits; the sum
        // is held at NEVER_NS further down.
        const double pass_base = static_cast<double>(pass - 1) * static_cast<double>(plan.pass_ns);
        for (std::uint64_t row = 0; row < plan.rows; ++row) {
            const SourceNext next = source.next(sample, place, error);
            if (next == SourceNext::bad) {
                return changed(error + " (the file changed after it was checked)");
            }
            if (next == SourceNext::end) {
                return changed("line " + std::to_string(place.line) +
                               ": the file ends earlier than when it was checked");
            }
            // The start row plays at once, though its own time may lie before from_ns. Later rows
            // were past from_ns when checked, so the floor of 0 matters only if the file has
            // changed since.
            const std::int64_t at_ns =
                row == 0 ? 0
                         : std::max<std::int64_t>(
                               saturating_sub(saturating_sub(sample.time_ns, plan.first_ns),
                                              plan.from_ns),
                               0);
            // For pass 2 of a 2.5 s pass, a row at 0.5 s is due at recording time 3 s, which at
            // speed 2 is 1.5 s after the start.
            if (options.speed > 0) {
                const double recording_ns = pass_base + static_cast<double>(at_ns);
                const std::int64_t due = saturating_add(
                    start_ns, recording_ns >= 9.0e18
                                  ? NEVER_NS
                                  : scaled(static_cast<std::int64_t>(recording_ns), options.speed));
                if (!wait(due)) {
                    return stopped();
                }
            }
            // At speed 0 there is no wait to notice a stop, so this test is what ends such a run.
            if (clock.stop_requested()) {
                return stopped();
            }
            apply(sample);
            ++result.rows_set;
            progress.pass = pass; // a pass is shown once its first row is set
            progress.row = row + 1;
            progress.position_ns = plan.from_ns + at_ns;
            report();
        }
        if (!options.loop) {
            return result;
        }
        // Without this, a pass of no length would make all deadlines equal to the start and the
        // loop would spin. At speed 0 the rows are set over and over until a stop.
        if (options.speed > 0 && plan.pass_ns == 0) {
            // One instant played again and again would change nothing.
            while (wait(NEVER_NS)) {
            }
            return stopped();
        }
    }
}

} // namespace tovrik_sim
