/*
 * Parses bench text held in memory and checks what comes out: names kept apart by kind of line,
 * limits per channel, and the simulated answers with times in microseconds. The last test installs
 * a parsed file as the current bench, which line_number and labelled then consult without being
 * handed it. That setting outlives the call, so the test puts an empty bench back at its end.
 * Reading from disk is touched only for a file that does not exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/common/bench/bench_file.h"
#include "tools/common/bench/bench_place.h"

namespace
{

using bench::LineKind;

// The entries differ on purpose in what they leave out: vref is a bare number without limits,
// case_temp has a max but no min, and its heat entry gives no rate of fall.
constexpr const char *GOOD = R"(# the bench of the power unit
[relays]
uut_power = 5
uut_load = 6

[inputs]
uut_ready = 3

[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }
vref = 2
case_temp = { channel = 10, max = "60 degC" }

[simulate.inputs]
uut_ready = { follows = "uut_power and not uut_load", delay = "50 ms" }

[simulate.channels]
vsupply = { when = "uut_power", on = "2.5 V", off = "0 V", ramp = "20 ms", noise = "10 mV" }
case_temp = { heats = "uut_power", from = "25 degC", rise = "0.5 degC/s", up_to = "45 degC" }
)";

TEST(BenchFile, GoodFileGivesNamesLimitsAndAnswers)
{
    const auto read = bench::parse_bench(GOOD, "bench.toml");
    ASSERT_TRUE(read) << read.error;
    const bench::BenchFile &file = *read;
    EXPECT_EQ(file.find(LineKind::relay, "uut_power"), 5u);
    EXPECT_EQ(file.find(LineKind::input, "uut_ready"), 3u);
    EXPECT_EQ(file.find(LineKind::channel, "vref"), 2u);
    EXPECT_FALSE(file.find(LineKind::input, "uut_power")); // a relay's name, not an input's
    EXPECT_EQ(file.name_of(LineKind::channel, 4), "vsupply");
    EXPECT_EQ(file.name_of(LineKind::channel, 5), "");

    EXPECT_DOUBLE_EQ(*file.limits[4].low, 2.40);
    EXPECT_DOUBLE_EQ(*file.limits[4].high, 2.60);
    EXPECT_FALSE(file.limits[2].any());
    EXPECT_TRUE(file.limits[10].celsius);
    EXPECT_FALSE(file.limits[10].low);

    ASSERT_EQ(file.input_answers.size(), 1u);
    const bench::InputAnswer &ready = file.input_answers[0];
    EXPECT_EQ(ready.input, 3u);
    EXPECT_EQ(ready.delay.count(), 50000);
    // The argument is a mask with bit n for relay n. Bit 5 alone is uut_power, so the expression
    // holds; adding bit 6, uut_load, makes the `not` part fail.
    EXPECT_TRUE(ready.follows.holds(1u << 5));
    EXPECT_FALSE(ready.follows.holds((1u << 5) | (1u << 6)));

    // Two entries stand under [simulate.channels] but only one lands here: case_temp, written with
    // `heats`, goes to file.heat instead.
    ASSERT_EQ(file.channel_answers.size(), 1u);
    const bench::ChannelAnswer &supply = file.channel_answers[0];
    EXPECT_EQ(supply.channel, 4u);
    EXPECT_DOUBLE_EQ(supply.on_volts, 2.5);
    EXPECT_EQ(supply.ramp.count(), 20000);
    EXPECT_DOUBLE_EQ(supply.noise_volts, 0.010);

    ASSERT_TRUE(file.heat);
    EXPECT_DOUBLE_EQ(file.heat->rise_per_second, 0.5);
    EXPECT_DOUBLE_EQ(file.heat->fall_per_second, 0.5); // falls as it rises unless told
    EXPECT_DOUBLE_EQ(file.heat->highest_celsius, 45.0);
}

// A time in any of its units comes to the same microseconds.
TEST(BenchFile, TimesScaleByTheirUnits)
{
    // The first three rows are the same seven seconds in each unit, and 1.5 ms shows that a
    // fraction survives the scaling: 1.5 times 1000 is 1500.
    const struct {
        const char *delay;
        long long microseconds;
    } cases[] = {{"7 s", 7'000'000}, {"7000 ms", 7'000'000}, {"7000000 us", 7'000'000},
                 {"250 us", 250},    {"1.5 ms", 1'500},      {"0 us", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delay);
        const std::string text =
            std::string("[relays]\np = 5\n[inputs]\nr = 3\n"
                        "[simulate.inputs]\nr = { follows = \"p\", delay = \"") +
            c.delay + "\" }\n";
        const auto read = bench::parse_bench(text, "bench.toml");
        ASSERT_TRUE(read) << read.error;
        ASSERT_EQ(read.value->input_answers.size(), 1u);
        EXPECT_EQ(read.value->input_answers[0].delay.count(), c.microseconds);
    }
}

// The mistakes are a table of their own, run through the C calls and through
// Python's package alike (bench_cases.json).

TEST(BenchFile, MissingFileIsNamed)
{
    const auto read = bench::read_bench("/nonexistent/bench.toml");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error, "bench file '/nonexistent/bench.toml': No such file or directory");
}

TEST(BenchLines, WordsAreNumbersOrNames)
{
    bench::set_current(*bench::parse_bench(GOOD, "bench.toml").value);
    EXPECT_EQ(*bench::line_number("uut_power", LineKind::relay), 5u);
    EXPECT_EQ(*bench::line_number("07", LineKind::relay), 7u);
    // A word made of digits is judged as a number, so it gets the range message and not the one
    // for an unknown name.
    EXPECT_EQ(bench::line_number("20", LineKind::relay).error, "relay 20 is out of range 0..19");
    // uut_ready is in the file, but as an input: the lookup goes by kind, so it does not count as
    // a relay.
    EXPECT_EQ(bench::line_number("uut_ready", LineKind::relay).error,
              "relay 'uut_ready' is not a number 0..19 or a relay's name in bench.toml");
    EXPECT_EQ(bench::labelled(LineKind::channel, 4), "4 vsupply");
    EXPECT_EQ(bench::labelled(LineKind::channel, 5), "5");
    // Clears the current bench for whatever runs next in this process, and shows that the message
    // then names no file.
    bench::set_current({});
    EXPECT_EQ(bench::line_number("uut_power", LineKind::relay).error,
              "relay 'uut_power' is not a number 0..19");
}

} // namespace
