/*
 * Checks count_for_celsius, which picks the count nearest to a temperature, against the forward
 * conversion from count to temperature. A table of what every valid count shows serves as the
 * reference: one test checks that it never falls, another searches it by brute force for the
 * nearest entry, and the last pins down single points and the edges of the range.
 */
#include "sim/temperature_inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/board_facts.h"
#include "thermo/thermo.h"

namespace
{

using namespace sim;

// What every count in the table's range shows, through the conversion itself.
std::vector<double> shown_by_count()
{
    // Entry i belongs to count FIRST_TEMPERATURE_COUNT + i; the failure messages below depend on
    // this.
    std::vector<double> shown;
    for (int c = FIRST_TEMPERATURE_COUNT; c <= LAST_TEMPERATURE_COUNT; ++c) {
        shown.push_back(to_celsius(static_cast<float>(c / static_cast<double>(COUNTS_PER_VOLT))));
    }
    return shown;
}

TEST(TemperatureInverse, CountRangeIsWhereTheConversionAnswers)
{
    EXPECT_EQ(shown_celsius(FIRST_TEMPERATURE_COUNT - 1), static_cast<double>(TEMP_INVALID));
    EXPECT_EQ(shown_celsius(LAST_TEMPERATURE_COUNT + 1), static_cast<double>(TEMP_INVALID));
    const std::vector<double> shown = shown_by_count();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_LT(shown[i], 125.0 + 1e-9)
            << "count " << FIRST_TEMPERATURE_COUNT + static_cast<int>(i);
        if (i > 0) {
            ASSERT_GE(shown[i], shown[i - 1])
                << "count " << FIRST_TEMPERATURE_COUNT + static_cast<int>(i);
        }
    }
}

// Over the whole range, no other count comes nearer than the one picked.
TEST(TemperatureInverse, PicksTheNearestCountOverTheWholeRange)
{
    const std::vector<double> shown = shown_by_count();
    // Steps of 0.07 degrees land on both ends: 2357 steps of 7 lead from -3999 to exactly 12500.
    for (int centi = -3999; centi <= 12500; centi += 7) {
        const double wanted = centi / 100.0;
        const auto picked = count_for_celsius(wanted);
        ASSERT_TRUE(picked) << wanted;
        ASSERT_EQ(picked->shows, shown_celsius(picked->count));
        double best = INFINITY;
        for (const double s : shown) {
            best = std::fmin(best, std::fabs(s - wanted));
        }
        // Distances are compared, not counts, so either of two equally near counts passes.
        ASSERT_EQ(std::fabs(picked->shows - wanted), best)
            << wanted << " degC picked count " << picked->count;
    }
}

TEST(TemperatureInverse, KnownPointsAndTheRangeEnds)
{
    const auto room = count_for_celsius(25.0);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->count, 1379);
    EXPECT_NEAR(room->shows, 25.0, 0.03);
    EXPECT_EQ(count_for_celsius(125.0)->count, LAST_TEMPERATURE_COUNT);
    EXPECT_EQ(count_for_celsius(-39.999)->count, FIRST_TEMPERATURE_COUNT);
    // -40.0 is already outside, while -39.999 above is still accepted; NaN must be refused as
    // well.
    for (const double outside : {-40.0, -40.5, 125.001, 999.99, std::nan("")}) {
        EXPECT_FALSE(count_for_celsius(outside)) << outside;
    }
}

} // namespace
