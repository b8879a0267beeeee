/*
 * Drives the simulated unit through hand-picked times: relay states go in as a bit mask, input
 * levels and channel counts come out. Each model test writes a small simulate section, has unit()
 * parse it, and calls step() with rising times, because pending changes, ramps and the temperature
 * carry over from one step to the next. Expected values are worked out from the delays and rates
 * in that section, so the two must change together.
 */
#include <gtest/gtest.h>

#include "sim/temperature_inverse.h"
#include "tools/common/bench/bench_file.h"
#include "unit_model.h"

namespace
{

using tovrik_sim::Micros;

// Bit n of the mask is relay n, so these shifts must match the relay numbers that unit() writes.
constexpr std::uint32_t POWER = 1u << 5;
constexpr std::uint32_t LOAD = 1u << 6;

bench::BenchFile unit(const char *simulate)
{
    const std::string text = std::string("[relays]\npower = 5\nload = 6\n"
                                         "[inputs]\nready = 3\n"
                                         "[channels]\nsupply = 4\ntemp = 10\n") +
                             simulate;
    auto read = bench::parse_bench(text, "unit.toml");
    // A parse error is reported here but does not end the test, which goes on with an empty bench
    // file.
    EXPECT_TRUE(read) << read.error;
    return read ? *read.value : bench::BenchFile{};
}

TEST(DelayedLevel, EveryChangeArrivesItsDelayLaterEvenAShortPulse)
{
    tovrik_sim::DelayedLevel level(false, Micros(50'000));
    level.feed(Micros(1'000), true);
    level.feed(Micros(11'000), false); // a 10 ms pulse
    // The pulse is shorter than the delay, so both edges are pending at once: on at 1 + 50 = 51
    // ms, off at 11 + 50 = 61 ms. Keeping just the latest change would lose the pulse.
    EXPECT_FALSE(level.seen(Micros(50'999)));
    EXPECT_EQ(level.next_due(), Micros(51'000));
    EXPECT_TRUE(level.seen(Micros(51'000)));
    EXPECT_TRUE(level.seen(Micros(60'999)));
    EXPECT_FALSE(level.seen(Micros(61'000)));
    EXPECT_FALSE(level.next_due());
}

TEST(UnitModel, InputFollowsItsExpressionAfterTheDelay)
{
    const auto bench = unit(
        "[simulate.inputs]\nready = { follows = \"power and not load\", delay = \"50 ms\" }\n");
    tovrik_sim::UnitModel model(bench, 0, 1);
    // The mask tells which inputs are simulated, whatever their level, so the bit is set while
    // ready is still low.
    EXPECT_EQ(model.step(Micros(0), 0).input_mask, 1u << 3);
    EXPECT_EQ(model.step(Micros(10'000), POWER).inputs, 0u);
    EXPECT_EQ(model.next_due(), Micros(60'000));
    EXPECT_EQ(model.step(Micros(60'000), POWER).inputs, 1u << 3);
    EXPECT_EQ(model.step(Micros(70'000), POWER | LOAD).inputs, 1u << 3) << "still delayed";
    EXPECT_EQ(model.step(Micros(120'000), POWER | LOAD).inputs, 0u);
}

TEST(UnitModel, UnitStartsInTheStateTheRelaysGiveWithoutWaiting)
{
    const auto bench =
        unit("[simulate.inputs]\nready = { follows = \"power\", delay = \"50 ms\" }\n");
    // The relays passed here settle the starting state, so ready is high at 0 ms instead of at 50
    // ms.
    tovrik_sim::UnitModel model(bench, POWER, 1);
    EXPECT_EQ(model.step(Micros(0), POWER).inputs, 1u << 3);
}

TEST(UnitModel, ChannelRampsFromWhereItStandsAndNoiseStaysWithinItsSize)
{
    const auto bench = unit("[simulate.channels]\nsupply = { when = \"power\", on = \"2.5 V\", "
                            "off = \"0.5 V\", delay = \"10 ms\", ramp = \"20 ms\" }\n");
    tovrik_sim::UnitModel model(bench, 0, 1);
    EXPECT_EQ(model.step(Micros(0), POWER).counts[4], tovrik_sim::count_for_volts(0.5));
    EXPECT_EQ(model.step(Micros(9'999), POWER).counts[4], tovrik_sim::count_for_volts(0.5));
    // The ramp starts at 10 ms and climbs 2.0 V in 20 ms, or 0.1 V per ms; 2 ms in, that is 0.5 +
    // 0.2 = 0.7 V.
    EXPECT_EQ(model.step(Micros(12'000), POWER).counts[4], tovrik_sim::count_for_volts(0.7));
    // Off at 15 ms, seen at 25 ms when the ramp up stands at 2.0 V: down
    // from there, not from 2.5 V, and timed from 25 ms, not from this late step.
    EXPECT_EQ(model.step(Micros(15'000), 0).counts[4], tovrik_sim::count_for_volts(1.0));
    // The way down also takes the full 20 ms though just 1.5 V is left: 10 ms after 25 ms it is
    // halfway, at 2.0 - 0.75 = 1.25 V.
    EXPECT_EQ(model.step(Micros(35'000), 0).counts[4], tovrik_sim::count_for_volts(1.25));
    EXPECT_EQ(model.step(Micros(45'000), 0).counts[4], tovrik_sim::count_for_volts(0.5));
    EXPECT_FALSE(model.step(Micros(46'000), 0).counts[3]) << "only the simulated channels";

    const auto noisy = unit("[simulate.channels]\nsupply = { when = \"power\", on = \"2.5 V\", "
                            "noise = \"20 mV\" }\n");
    tovrik_sim::UnitModel noisy_model(noisy, POWER, 7);
    int lowest = 32767, highest = -32768;
    for (int i = 0; i < 2000; ++i) {
        const int count =
            static_cast<std::int16_t>(*noisy_model.step(Micros(i * 100), POWER).counts[4]);
        lowest = std::min(lowest, count);
        highest = std::max(highest, count);
    }
    EXPECT_GE(lowest, tovrik_sim::count_for_volts(2.48));
    EXPECT_LE(highest, tovrik_sim::count_for_volts(2.52));
    EXPECT_GT(highest - lowest, 20) << "the noise is there";
}

TEST(UnitModel, TemperatureRisesWhileHeatedUpToItsTopAndFallsBack)
{
    const auto bench = unit("[simulate.channels]\ntemp = { heats = \"power\", from = \"25 degC\", "
                            "rise = \"2 degC/s\", fall = \"1 degC/s\", up_to = \"30 degC\" }\n");
    tovrik_sim::UnitModel model(bench, 0, 1);
    const auto shown = [&](Micros at, std::uint32_t relays) {
        return sim::shown_celsius(
            static_cast<std::int16_t>(*model.step(at, relays).counts[THERMISTOR_CHANNEL]));
    };
    EXPECT_NEAR(shown(Micros(0), POWER), 25.0, 0.1);
    EXPECT_NEAR(shown(Micros(1'000'000), POWER), 27.0, 0.1);
    EXPECT_NEAR(shown(Micros(5'000'000), POWER), 30.0, 0.1) << "held at its top";
    // The relays given to a step apply to the time since the step before: 2 s of falling at 1
    // degC/s from 30 gives 28.
    EXPECT_NEAR(shown(Micros(7'000'000), 0), 28.0, 0.1);
    // Another 13 s of falling would reach 15 degC without the lower limit.
    EXPECT_NEAR(shown(Micros(20'000'000), 0), 25.0, 0.1) << "back to ambient, no lower";
}

} // namespace
