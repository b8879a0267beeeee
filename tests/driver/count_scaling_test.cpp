// tovrik_volts and tovrik_celsius: the console's scaling of a converter count,
// without touching the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <tovrik.h>

#include "driver/fake_board.h"
#include "driver/platform/fake/recording_fake.h"
#include "thermo/thermo.h"

namespace
{

using CountScaling = FakeBoard;

// Formats as the console does, so the expected values are the visible digits and rounding is part
// of the check.
std::string shown(const char *format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The 16-bit count is taken as two's complement: 0xFF9C is -100, and -100 / 819 prints as -0.122.
TEST_F(CountScaling, VoltsAreTheSignedCountOver819)
{
    struct Case {
        std::uint16_t count;
        const char *volts; // "%.3f", as the console prints it
    } const cases[] = {
        {0, "0.000"},       {819, "1.000"},     {2048, "2.501"},     {1638, "2.000"},
        {0x7FFF, "40.009"}, {0xFFFF, "-0.001"}, {0x8000, "-40.010"}, {0xFF9C, "-0.122"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shown("%.3f", tovrik_volts(c.count)), c.volts) << c.count;
    }
    // Compares the double exactly, since three printed decimals would hide a small scaling error.
    EXPECT_EQ(tovrik_volts(0xFFFF), -1 / 819.0);
    EXPECT_TRUE(fake::accesses().empty());
}

TEST_F(CountScaling, CelsiusIsChannelTensCountAsTheConsoleShowsIt)
{
    // 1638 counts are 2.000 V, which the thermistor scaling turns into 33.41 degrees.
    EXPECT_EQ(shown("%.2f", tovrik_celsius(1379)), "25.00");
    EXPECT_EQ(shown("%.2f", tovrik_celsius(1638)), "33.41");
    // Counts outside the thermistor's usable range give the marker value instead of a temperature,
    // at both ends and for negative counts.
    EXPECT_EQ(tovrik_celsius(0), TOVRIK_TEMP_INVALID);
    EXPECT_EQ(tovrik_celsius(0xFFFF), TOVRIK_TEMP_INVALID) << "negative counts";
    EXPECT_EQ(tovrik_celsius(0x7FFF), TOVRIK_TEMP_INVALID);
    EXPECT_EQ(shown("%.2f", tovrik_celsius(0)), "999.99");
    // The public header and the thermo code each define the marker; the two must stay equal.
    EXPECT_EQ(TOVRIK_TEMP_INVALID, TEMP_INVALID);
    EXPECT_TRUE(fake::accesses().empty());
}

} // namespace
