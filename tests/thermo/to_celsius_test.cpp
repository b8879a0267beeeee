// to_celsius and its two stages: resistance from the voltage, temperature
// from the resistance through the thermistor table.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "board/board_facts.h"
#include "thermo/thermo.h"

namespace
{

std::string two_decimals(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string three_decimals(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

double table_temperature(int k)
{
    return -40.0 + 5.0 * k;
}

TEST(ThermistorTable, HoldsTheThermistorsResistancesAndATerminator)
{
    const float kohm[THERMISTOR_ENTRIES] = {
        4397.0f, 3088.0f, 2197.0f, 1581.0f, 1151.0f, 846.6f, 629.0f, 471.6f, 357.0f,
        272.5f,  209.7f,  162.7f,  127.1f,  100.0f,  79.22f, 63.17f, 50.68f, 40.9f,
        33.19f,  27.09f,  22.22f,  18.32f,  15.18f,  12.64f, 10.57f, 8.873f, 7.481f,
        6.337f,  5.383f,  4.594f,  3.934f,  3.38f,   2.915f, 2.522f,
    };
    for (int k = 0; k < THERMISTOR_ENTRIES; ++k) {
        EXPECT_EQ(thermistor_table[k], kohm[k]) << "entry " << k;
        if (k > 0) {
            EXPECT_LT(thermistor_table[k], thermistor_table[k - 1]) << "entry " << k;
        }
    }
    EXPECT_EQ(thermistor_table[THERMISTOR_ENTRIES], 0.0f);
}

TEST(ThermistorConstants, InvalidIsTheSingleNearest999_99)
{
    EXPECT_EQ(static_cast<double>(TEMP_INVALID), 999.989990234375);
    EXPECT_EQ(two_decimals(TEMP_INVALID), "999.99");
}

struct VoltageCase {
    float volts;
    const char *kohm;    // resistance to three decimals
    const char *celsius; // answer as the status display prints it
};

TEST(ToCelsius, VoltagesGiveTheExpectedResistanceAndTemperature)
{
    const VoltageCase cases[] = {
        {-1.0f, "0.000", "999.99"},   {0.0f, "0.000", "999.99"},  {0.05f, "6658.366", "999.99"},
        {0.1f, "3278.828", "-35.73"}, {0.5f, "575.198", "-8.29"}, {1.0f, "237.244", "7.81"},
        {1.5f, "124.593", "20.46"},   {2.0f, "68.267", "33.41"},  {3.0f, "11.942", "76.69"},
        {3.27f, "2.640", "123.50"},   {3.28f, "2.325", "999.99"}, {5.0f, "-33.119", "999.99"},
    };
    for (const VoltageCase &c : cases) {
        EXPECT_EQ(three_decimals(thermistor_resistance(c.volts)), c.kohm) << c.volts << " V";
        EXPECT_EQ(two_decimals(to_celsius(c.volts)), c.celsius) << c.volts << " V";
    }
    // 1.0 V lies between +5 and +10 degC: 10 + (5 / 62.8) * (209.7 - 237.244).
    EXPECT_NEAR(to_celsius(1.0f), 7.807, 0.001);
}

// The interpolation is carried out in double precision and handed back
// unnarrowed: to the bit, 1.0 V lies between entries 9 and 10 at
// 10 + (5 / (272.5 - 209.7)) * (209.7 - R), with the table's and R's floats.
TEST(ToCelsius, InterpolationIsDoublePrecisionToTheBit)
{
    struct Case {
        float volts;
        int entry; // first entry not above R
    };
    for (const Case &c : {Case{0.1f, 1}, Case{1.0f, 10}, Case{1.5f, 13}, Case{3.27f, 33}}) {
        const double upper = thermistor_table[c.entry - 1];
        const double lower = thermistor_table[c.entry];
        const double r = thermistor_resistance(c.volts);
        const double expected = (5.0 / (upper - lower)) * (lower - r) + table_temperature(c.entry);
        EXPECT_DOUBLE_EQ(to_celsius(c.volts), expected) << c.volts << " V";
    }
}

TEST(ToCelsius, NonPositiveVoltagesHaveNoResistance)
{
    for (float v : {-0.0f, 0.0f, -1e-30f, -5.0f, -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(thermistor_resistance(v), 0.0f) << v;
        EXPECT_EQ(to_celsius(v), static_cast<double>(TEMP_INVALID)) << v;
    }
}

// Inputs the status display never passes still answer TEMP_INVALID.
TEST(ToCelsius, NanInfinityAndTinyVoltagesAreOutsideTheTable)
{
    const float cases[] = {
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(),
        1e-36f,
        std::numeric_limits<float>::max(),
    };
    for (float v : cases) {
        EXPECT_EQ(to_celsius(v), static_cast<double>(TEMP_INVALID)) << v;
    }
}

// Equality with entry k gives exactly that entry's temperature; entry 0 is
// already outside the table.
TEST(CelsiusAtResistance, EveryEntryGivesExactlyItsTemperature)
{
    EXPECT_EQ(celsius_at_resistance(thermistor_table[0]), static_cast<double>(TEMP_INVALID));
    for (int k = 1; k < THERMISTOR_ENTRIES; ++k) {
        EXPECT_EQ(celsius_at_resistance(thermistor_table[k]), table_temperature(k))
            << "entry " << k;
    }
}

// Just above an entry the answer is just below its temperature and above the
// one before; the interpolation never leaves its interval.
TEST(CelsiusAtResistance, BetweenTwoEntriesTheAnswerStaysInTheirInterval)
{
    for (int k = 1; k < THERMISTOR_ENTRIES; ++k) {
        const float above = std::nextafter(thermistor_table[k], thermistor_table[k - 1]);
        const float below_upper = std::nextafter(thermistor_table[k - 1], thermistor_table[k]);
        for (float r : {above, below_upper}) {
            const double t = celsius_at_resistance(r);
            EXPECT_LT(t, table_temperature(k)) << "R " << r;
            EXPECT_GT(t, table_temperature(k - 1)) << "R " << r;
        }
    }
}

TEST(CelsiusAtResistance, EndsOfTheTable)
{
    const double invalid = TEMP_INVALID;
    const float entry0 = thermistor_table[0];
    const float entry33 = thermistor_table[THERMISTOR_ENTRIES - 1];

    EXPECT_EQ(celsius_at_resistance(entry33), 125.0);
    EXPECT_EQ(celsius_at_resistance(std::nextafter(entry33, 0.0f)), invalid);

    const double just_warmer = celsius_at_resistance(std::nextafter(entry0, 0.0f));
    EXPECT_GT(just_warmer, -40.0);
    EXPECT_LT(just_warmer, -39.9999);
    EXPECT_NEAR(celsius_at_resistance(4396.9995f), -39.999998, 1e-6);

    for (float r : {entry0, 5000.0f, std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::infinity(), 2.0f, 0.0f, -1.0f,
                    std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(celsius_at_resistance(r), invalid) << "R " << r;
    }
}

// Where a voltage's resistance narrows exactly onto an entry, to_celsius
// gives that entry's temperature too.  Most entries have no such voltage;
// 25 degC (100 kOhm, about 1.6838 V) has one.
TEST(ToCelsius, VoltageLandingExactlyOnAnEntryGivesItsTemperature)
{
    float v = 1.6838f;
    for (int i = 0; i < 64 && thermistor_resistance(v) < 100.0f; ++i) {
        v = std::nextafter(v, 0.0f);
    }
    for (int i = 0; i < 128 && thermistor_resistance(v) > 100.0f; ++i) {
        v = std::nextafter(v, 4.0f);
    }
    ASSERT_EQ(thermistor_resistance(v), 100.0f);
    EXPECT_EQ(to_celsius(v), 25.0);

    // The voltage that lands on entry 0 gives TEMP_INVALID, not -40.
    v = 0.0751f;
    for (int i = 0; i < 20000 && thermistor_resistance(v) < thermistor_table[0]; ++i) {
        v = std::nextafter(v, 0.0f);
    }
    for (int i = 0; i < 20000 && thermistor_resistance(v) > thermistor_table[0]; ++i) {
        v = std::nextafter(v, 4.0f);
    }
    ASSERT_EQ(thermistor_resistance(v), thermistor_table[0]);
    EXPECT_EQ(to_celsius(v), static_cast<double>(TEMP_INVALID));
    EXPECT_GT(to_celsius(std::nextafter(v, 4.0f)), -40.0);
}

// Every 16-bit converter word as the status display passes it: read as
// signed, divided by 819.0 and narrowed to single precision.
TEST(ToCelsius, EveryConverterCount)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    double previous = -std::numeric_limits<double>::infinity();
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const int count = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
        const auto volts = static_cast<float>(count / static_cast<double>(COUNTS_PER_VOLT));
        const double t = to_celsius(volts);
        if (count >= 62 && count <= 2681) {
            ASSERT_GT(t, -40.0) << "count " << count;
            ASSERT_LE(t, 125.0) << "count " << count;
            ASSERT_GE(t, previous) << "count " << count << " fell";
            previous = t;
        } else {
            ASSERT_EQ(t, static_cast<double>(TEMP_INVALID)) << "count " << count;
        }
    }
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW));
}

} // namespace
