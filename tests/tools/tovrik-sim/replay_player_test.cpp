/*
 * Tests playing a recording back in two steps: check_recording reads a sample source and a range
 * into a plan, and replay then sets the rows at times taken from that plan. Rows supplies the
 * samples from memory and FakeClock supplies the time, so an hour's wait costs nothing and
 * lateness or a stop falls at an exact nanosecond. plan_of and play join the two steps, and one
 * Rows object has to go through both, since the plan holds places within it. The tests compare
 * what was set and when, the deadlines asked of the clock, the progress reports and how the play
 * ended.
 */
#include "replay_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace tovrik_sim;

// Times are counted in nanoseconds throughout, so a row's at_ms is multiplied by MS before it is
// compared with anything the player gives.
constexpr std::int64_t MS = 1'000'000;
constexpr std::int64_t S = 1000 * MS;
constexpr std::int64_t FIRST = 1'797'971'400 * S; // 2026-12-22T20:30:00Z, the first row's instant

// A row at `at_ms` after the first, told apart by its inputs word.
struct Row {
    // Milliseconds, unless Rows::instants is set: then the same field is read as nanoseconds since
    // 1970.
    std::int64_t at_ms;
    std::uint32_t inputs;
    // Left out in tests where relays play no part; a change from one row to the next is what
    // relay_changes counts.
    std::uint32_t relays = 0;
};

// Samples held in memory, line 2 onwards as in a file; can end early or
// turn bad at a given line, as a file changed after it was checked would.
class Rows final : public SampleSource
{
  public:
    explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}

    // The place is filled in before the end and bad-line checks, so the caller has a line number
    // to report in those cases too. Neither of them moves next_, so calling again gives the same
    // answer until a seek.
    SourceNext next(Sample &sample, RowPlace &place, std::string &error) override
    {
        place = {next_ + 2, next_ * 100};
        if (next_ >= rows_.size() || next_ + 2 == ends_at_line) {
            return SourceNext::end;
        }
        if (next_ + 2 == bad_line) {
            error = "line " + std::to_string(place.line) + ": 25 columns where a row has 26";
            return SourceNext::bad;
        }
        const Row &row = rows_[next_++];
        sample = {};
        // With instants set the number is used as it is, which lets a test reach both ends of the
        // 64-bit range; the sum with FIRST would overflow there.
        sample.time_ns = instants ? row.at_ms : FIRST + row.at_ms * MS;
        sample.inputs = row.inputs;
        sample.relays = row.relays;
        // Keeps the low 16 bits of the inputs word.
        sample.counts[0] = static_cast<std::uint16_t>(row.inputs);
        return SourceNext::sample;
    }

    bool seek(const RowPlace &place) override
    {
        next_ = place.line - 2;
        return true;
    }

    // 0 turns this and ends_at_line off, since next_ + 2 is never below 2. Both are read at each
    // call, so a test can set them between the check and the play.
    std::uint64_t bad_line = 0;
    std::uint64_t ends_at_line = 0;
    bool instants = false; // each row's at_ms is its instant in ns since 1970

  private:
    std::vector<Row> rows_;
    std::uint64_t next_ = 0;
};

// Time that moves only when waited on; each wait may overshoot, and a stop
// can be asked at a given time.
class FakeClock final : public ReplayClock
{
  public:
    std::int64_t now_ns() override { return now; }
    // Returns false when the stop comes first or at the very moment of waking. The clock then
    // stands at the stop, not at the deadline.
    bool wait_until(std::int64_t deadline_ns) override
    {
        waits.push_back(deadline_ns);
        // NEVER_NS is passed through unchanged, since adding the overshoot to it could overflow.
        // With no stop planned, a wait for NEVER_NS still ends, because wake then equals stop_at;
        // the test reports a stop instead of hanging.
        const std::int64_t wake = deadline_ns == NEVER_NS ? NEVER_NS : deadline_ns + overshoot;
        if (wake >= stop_at) {
            now = std::max(now, stop_at);
            stopped = true;
            return false;
        }
        // A deadline already past must not turn the clock back.
        now = std::max(now, wake);
        return true;
    }
    bool stop_requested() override { return stopped; }

    // Not 0, so that a player which took its deadlines from zero instead of from the clock's
    // reading at the start would show up.
    std::int64_t now = 5 * S; // any start
    std::int64_t overshoot = 0;
    std::int64_t stop_at = NEVER_NS;
    bool stopped = false;
    // The deadlines as they were asked for, before any overshoot, in order.
    std::vector<std::int64_t> waits;
};

struct Setting {
    std::int64_t at_ns; // on the fake clock, after the start
    std::uint32_t inputs;
    // Lets EXPECT_EQ compare whole vectors of settings.
    friend bool operator==(const Setting &, const Setting &) = default;
};

// Used by gtest to print a failed comparison. The division drops what is below a millisecond.
std::ostream &operator<<(std::ostream &out, const Setting &s)
{
    return out << "{" << s.at_ns / MS << " ms: " << s.inputs << "}";
}

// EXPECT is used because ASSERT needs a function that returns void. After a failed check the
// caller gets an empty plan, and the failure is already recorded.
ReplayPlan plan_of(Rows &rows, ReplayRange range = {})
{
    const Parsed<ReplayPlan> plan = check_recording(rows, range);
    EXPECT_TRUE(plan) << plan.error;
    return plan ? *plan : ReplayPlan{};
}

// Plays `rows` and gives what was set when.
std::vector<Setting> play(Rows &rows, const ReplayPlan &plan, FakeClock &clock,
                          ReplayOptions options = {}, ReplayResult *result = nullptr)
{
    std::vector<Setting> settings;
    // The clock does not begin at 0, so settings are counted from its reading here. For a second
    // play on the same clock they would count from that play's own start.
    const std::int64_t start = clock.now;
    const ReplayResult r = replay(rows, plan, options, clock, [&](const Sample &sample) {
        settings.push_back({clock.now - start, sample.inputs});
    });
    if (result != nullptr) {
        *result = r;
    }
    return settings;
}

// A time counted from the first row, as against an instant of the calendar.
RangeTime after(std::int64_t ns)
{
    return {false, ns};
}

const std::vector<Row> FOUR = {{0, 1}, {1000, 2, 1}, {2500, 3, 1}, {4000, 4, 3}};

TEST(ReplayPlayer, RangeTimesAreSpansOrInstants)
{
    struct Case {
        const char *text;
        bool ok;
        RangeTime time;
    };
    // Only the leading field of a time with colons may pass 59: 120:00 is 120 minutes or 7200 s,
    // but 1:60 is refused. 1:02:03.25 is 3600 + 120 + 3.25 s. An instant needs its offset from
    // UTC: 21:30 at +01:00 is 20:30 UTC, which is FIRST. A fraction is taken with seconds, but not
    // with ms.
    const Case cases[] = {
        {"0", true, after(0)},
        {"90", true, after(90 * S)},
        {"90.5", true, after(90 * S + 500 * MS)},
        {"1:30", true, after(90 * S)},
        {"1:02:03.25", true, after(3723 * S + 250 * MS)},
        {"120:00", true, after(7200 * S)},
        {"2026-12-22T21:30:00.123+01:00", true, {true, FIRST + 123 * MS}},
        {"1:60", false, {}},
        {"1:2:3:4", false, {}},
        {"-5", false, {}},
        {"+5", false, {}},
        {"5s", true, after(5 * S)},
        {"1500ms", true, after(1500 * MS)},
        {"0.25S", true, after(250 * MS)},
        {"5 s", false, {}},
        {"1.5ms", false, {}},
        {"", false, {}},
        {"1.", false, {}},
        {"2026-12-22T21:30:00", false, {}},
        {"99999999999999999999", false, {}},
    };
    for (const Case &c : cases) {
        const Parsed<RangeTime> time = parse_range_time(c.text);
        ASSERT_EQ(static_cast<bool>(time), c.ok) << c.text << ": " << time.error;
        if (c.ok) {
            EXPECT_EQ(time.value->instant, c.time.instant) << c.text;
            EXPECT_EQ(time.value->ns, c.time.ns) << c.text;
        } else {
            // The message has to quote what was typed.
            EXPECT_NE(time.error.find(c.text), std::string::npos) << time.error;
        }
    }
}

TEST(ReplayPlayer, CheckFindsTheRangeItsRowsAndTheRelayChanges)
{
    struct Case {
        const char *name;
        ReplayRange range;
        std::uint64_t start_line; // line of the row in force at --from
        std::uint64_t rows;
        std::uint64_t relay_changes;
        std::int64_t pass_ns;
    };
    const Case cases[] = {
        // The last row is held as long as the gap before it (1.5 s).
        {"whole", {}, 2, 4, 2, 5500 * MS},
        {"from a row", {after(1000 * MS), {}}, 3, 3, 1, 4500 * MS},
        {"from between rows", {after(1200 * MS), {}}, 3, 3, 1, 4300 * MS},
        {"to between rows", {{}, after(3 * S)}, 2, 3, 1, 3 * S},
        {"from and to", {after(1200 * MS), after(2500 * MS)}, 3, 2, 0, 1300 * MS},
        {"past the end", {{}, after(60 * S)}, 2, 4, 2, 5500 * MS},
        {"at the last row", {after(4 * S), {}}, 5, 1, 0, 0},
        {"one instant", {after(2 * S), after(2 * S)}, 3, 1, 0, 0},
        {"instants",
         {RangeTime{true, FIRST + 1 * S}, RangeTime{true, FIRST + 2500 * MS}},
         3,
         2,
         0,
         1500 * MS},
        {"before the start", {RangeTime{true, FIRST - 60 * S}, {}}, 2, 4, 2, 5500 * MS},
    };
    for (const Case &c : cases) {
        Rows rows(FOUR);
        const Parsed<ReplayPlan> plan = check_recording(rows, c.range);
        ASSERT_TRUE(plan) << c.name << ": " << plan.error;
        // The number of samples and the length describe the whole recording, whatever range was
        // asked for.
        EXPECT_EQ(plan.value->samples, 4u) << c.name;
        EXPECT_EQ(plan.value->length_ns, 4 * S) << c.name;
        EXPECT_EQ(plan.value->start.line, c.start_line) << c.name;
        EXPECT_EQ(plan.value->rows, c.rows) << c.name;
        EXPECT_EQ(plan.value->relay_changes, c.relay_changes) << c.name;
        EXPECT_EQ(plan.value->pass_ns, c.pass_ns) << c.name;
    }
}

TEST(ReplayPlayer, CheckRefusesWhatCannotBePlayed)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        ReplayRange range;
        std::uint64_t bad_line;
        const char *error;
    };
    // Where --from is left out, the range starts at the first row, so a --to of one nanosecond
    // before it is already too early.
    const Case cases[] = {
        {"time goes back",
         {{0, 1}, {1000, 2}, {999, 3}, {2000, 4}},
         {},
         0,
         "line 4: the time goes back 0.001 s before the time of line 3"},
        {"a bad line after good ones", FOUR, {}, 4, "line 4: 25 columns where a row has 26"},
        {"no samples", {}, {}, 0, "line 2: the recording holds no samples"},
        {"from past the end",
         FOUR,
         {after(4001 * MS), {}},
         0,
         "--from is past the recording's last row, 4.000 s after its first"},
        {"to before from", FOUR, {after(2 * S), after(1 * S)}, 0, "--to comes before --from"},
        {"to before the start",
         FOUR,
         {{}, RangeTime{true, FIRST - 1}},
         0,
         "--to comes before --from"},
    };
    for (const Case &c : cases) {
        Rows rows(c.rows);
        rows.bad_line = c.bad_line;
        const Parsed<ReplayPlan> plan = check_recording(rows, c.range);
        ASSERT_FALSE(plan) << c.name;
        EXPECT_EQ(plan.error, c.error) << c.name;
    }
    // Times at the ends of what a recording holds play, as long as the
    // recording spans no more than its nanoseconds can count.
    constexpr std::int64_t EARLIEST = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t LATEST = std::numeric_limits<std::int64_t>::max();
    // LATEST lies almost 2^64 ns after the first row, more than a signed 64-bit count holds. The
    // range still has to end at the last row, with a length of 1 s and no overflow on the way.
    Rows edges({{EARLIEST, 1}, {EARLIEST + S, 2}});
    edges.instants = true;
    const Parsed<ReplayPlan> edge_plan = check_recording(edges, {{}, RangeTime{true, LATEST}});
    ASSERT_TRUE(edge_plan) << edge_plan.error;
    EXPECT_EQ(edge_plan.value->length_ns, S);
    EXPECT_EQ(edge_plan.value->rows, 2u);
    Rows too_long({{EARLIEST, 1}, {-1, 2}, {LATEST, 3}});
    too_long.instants = true;
    const Parsed<ReplayPlan> refused = check_recording(too_long, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error, "line 4: the time is more than 292 years after the first row's, "
                             "longer than a recording can span");
    // The true step back is 2^64 - 1 ns, about twice what fits. The message gives the largest
    // signed count instead, 9223372036.855 s.
    Rows back({{LATEST, 1}, {EARLIEST, 2}});
    back.instants = true;
    const Parsed<ReplayPlan> goes_back = check_recording(back, {});
    ASSERT_FALSE(goes_back);
    EXPECT_NE(goes_back.error.find("line 3: the time goes back 9223372036.855 s"),
              std::string::npos)
        << goes_back.error;

    // Equal times are fine: two samples in one millisecond.
    Rows same({{0, 1}, {0, 2}, {0, 3}});
    EXPECT_TRUE(check_recording(same, {}));
}

TEST(ReplayPlayer, RowsAreSetAtTheirTimesDividedByTheSpeed)
{
    Rows rows(FOUR);
    // One plan serves three plays of the same rows. The check and each play leave the source
    // further on, so replay has to seek back to the plan's start itself.
    const ReplayPlan plan = plan_of(rows);
    {
        FakeClock clock;
        EXPECT_EQ(play(rows, plan, clock),
                  (std::vector<Setting>{{0, 1}, {1000 * MS, 2}, {2500 * MS, 3}, {4000 * MS, 4}}));
    }
    {
        FakeClock clock;
        ReplayOptions options;
        options.speed = 2;
        EXPECT_EQ(play(rows, plan, clock, options),
                  (std::vector<Setting>{{0, 1}, {500 * MS, 2}, {1250 * MS, 3}, {2000 * MS, 4}}));
    }
    {
        // Speed 0: one after the other, never waiting.
        FakeClock clock;
        ReplayOptions options;
        options.speed = 0;
        EXPECT_EQ(play(rows, plan, clock, options),
                  (std::vector<Setting>{{0, 1}, {0, 2}, {0, 3}, {0, 4}}));
        EXPECT_TRUE(clock.waits.empty());
    }
    {
        // From between rows: the row in force there at once, the rest after it.
        Rows ranged(FOUR);
        // The row at 1 s is in force at 1.2 s and is set at once. The row at 2.5 s follows after
        // 1.3 s, and the one at 4 s lies past --to.
        const ReplayPlan from = plan_of(ranged, {after(1200 * MS), after(3 * S)});
        FakeClock clock;
        EXPECT_EQ(play(ranged, from, clock), (std::vector<Setting>{{0, 2}, {1300 * MS, 3}}));
    }
}

TEST(ReplayPlayer, DeadlinesAreAbsoluteSoLatenessNeverAddsUp)
{
    // Every wait wakes 7 ms late; a player that slept from one row to the
    // next would fall 7 ms further behind each row.
    std::vector<Row> many;
    for (std::uint32_t n = 0; n < 1000; ++n) {
        many.push_back({n * 10, n});
    }
    Rows rows(many);
    const ReplayPlan plan = plan_of(rows);
    FakeClock clock;
    clock.overshoot = 7 * MS;
    const std::int64_t start = clock.now;
    const std::vector<Setting> settings = play(rows, plan, clock);
    ASSERT_EQ(settings.size(), 1000u);
    // The first row is waited for as well, with the start itself as its deadline, so waits[n]
    // belongs to row n.
    for (std::size_t n = 0; n < clock.waits.size(); ++n) {
        EXPECT_EQ(clock.waits[n] - start, static_cast<std::int64_t>(n) * 10 * MS) << n;
    }
    // Late by one overshoot only; lateness that added up would reach about 7 s by this row.
    EXPECT_EQ(settings.back().at_ns, 9990 * MS + 7 * MS);
}

TEST(ReplayPlayer, LoopStartsEachPassAfterTheOneBefore)
{
    Rows rows(FOUR);
    const ReplayPlan plan = plan_of(rows, {after(1 * S), {}}); // pass of 4.5 s
    FakeClock clock;
    // The third pass begins at 9 s and its second row would be due at 10.5 s, so the stop at 10 s
    // falls between the two and seven rows have been set.
    clock.stop_at = clock.now + 10 * S;
    ReplayOptions options;
    options.loop = true;
    ReplayResult result;
    const std::vector<Setting> settings = play(rows, plan, clock, options, &result);
    EXPECT_EQ(settings, (std::vector<Setting>{{0, 2},
                                              {1500 * MS, 3},
                                              {3000 * MS, 4},
                                              {4500 * MS, 2},
                                              {6000 * MS, 3},
                                              {7500 * MS, 4},
                                              {9000 * MS, 2}}));
    EXPECT_EQ(result.end, ReplayEnd::stopped);
    EXPECT_EQ(result.rows_set, 7u);

    // A range of one instant is set once and then held until the stop.
    Rows one(FOUR);
    // A pass of length 0 must not be repeated, or the loop would set the row again and again
    // without time moving on. The player waits for NEVER_NS instead, and the stop ends that wait.
    const ReplayPlan instant = plan_of(one, {after(2 * S), after(2 * S)});
    FakeClock held;
    held.stop_at = held.now + 60 * S;
    EXPECT_EQ(play(one, instant, held, options, &result), (std::vector<Setting>{{0, 2}}));
    EXPECT_EQ(result.end, ReplayEnd::stopped);
    EXPECT_EQ(held.waits.back(), NEVER_NS);
}

TEST(ReplayPlayer, StopEndsAWaitAndSetsNothingMore)
{
    // Rows an hour apart: the stop comes in the middle of the wait.
    Rows rows({{0, 1}, {100, 2}, {3'600'000, 3}});
    const ReplayPlan plan = plan_of(rows);
    FakeClock clock;
    clock.stop_at = clock.now + 2 * S;
    ReplayResult result;
    EXPECT_EQ(play(rows, plan, clock, {}, &result), (std::vector<Setting>{{0, 1}, {100 * MS, 2}}));
    EXPECT_EQ(result.end, ReplayEnd::stopped);
    // The clock began at 5 s, so it stands at the stop and not at the row an hour later.
    EXPECT_EQ(clock.now - (5 * S), 2 * S);

    // At speed 0 the stop is seen between two rows.
    Rows fast(FOUR);
    const ReplayPlan fast_plan = plan_of(fast);
    FakeClock no_wait;
    ReplayOptions options;
    options.speed = 0;
    int set = 0;
    // No wait is made at speed 0, so only stop_requested can tell the player. The stop is asked
    // for while the second row is being set, and the third must not follow.
    const ReplayResult r = replay(fast, fast_plan, options, no_wait, [&](const Sample &) {
        if (++set == 2) {
            no_wait.stopped = true;
        }
    });
    EXPECT_EQ(r.end, ReplayEnd::stopped);
    EXPECT_EQ(set, 2);
}

TEST(ReplayPlayer, ProgressTicksWhileWaitingAndAfterEachRow)
{
    Rows rows({{0, 1}, {1000, 2}});
    const ReplayPlan plan = plan_of(rows);
    FakeClock clock;
    ReplayOptions options;
    std::vector<ReplayProgress> seen;
    options.progress = [&](const ReplayProgress &p) { seen.push_back(p); };
    options.progress_tick_ns = 300 * MS;
    play(rows, plan, clock, options);
    // Row 1, then at 300, 600 and 900 ms while waiting, then row 2.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].row, 1u);
    EXPECT_EQ(seen[3].elapsed_ns, 900 * MS);
    // The position is that of the row last set, so it stays at 0 while the elapsed time runs on.
    EXPECT_EQ(seen[3].position_ns, 0);
    EXPECT_EQ(seen[4].row, 2u);
    EXPECT_EQ(seen[4].rows, 2u);
    EXPECT_EQ(seen[4].position_ns, 1 * S);
    EXPECT_EQ(seen[4].length_ns, 1 * S);
}

TEST(ReplayPlayer, ProgressNamesTheNextPassOnlyOnceItsFirstRowIsSet)
{
    // A pass of 2 s (the last row held as long as the gap before it); the
    // second pass begins at 2 s.
    Rows rows({{0, 1}, {1000, 2}});
    const ReplayPlan plan = plan_of(rows);
    FakeClock clock;
    // Half a second into the second pass, before its second row is due at 3 s.
    clock.stop_at = clock.now + 2500 * MS;
    ReplayOptions options;
    options.loop = true;
    std::vector<ReplayProgress> seen;
    options.progress = [&](const ReplayProgress &p) { seen.push_back(p); };
    options.progress_tick_ns = 300 * MS;
    play(rows, plan, clock, options);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().pass, 2u);
    for (const ReplayProgress &p : seen) {
        // The ticks between 1 s and 2 s come while the player already waits for the second pass's
        // first row, and must still name pass 1.
        EXPECT_EQ(p.pass, p.elapsed_ns < 2 * S ? 1u : 2u)
            << p.elapsed_ns / MS << " ms, row " << p.row;
    }
}

TEST(ReplayPlayer, AFileThatChangedAfterTheCheckEndsPlay)
{
    for (const bool ends_early : {true, false}) {
        Rows rows(FOUR);
        const ReplayPlan plan = plan_of(rows);
        (ends_early ? rows.ends_at_line : rows.bad_line) = 4;
        FakeClock clock;
        ReplayResult result;
        EXPECT_EQ(play(rows, plan, clock, {}, &result).size(), 2u);
        EXPECT_EQ(result.end, ReplayEnd::changed);
        EXPECT_EQ(result.error, ends_early
                                    ? "line 4: the file ends earlier than when it was checked"
                                    : "line 4: 25 columns where a row has 26 (the file "
                                      "changed after it was checked)");
    }
}

} // namespace
