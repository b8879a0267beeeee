// The console's quick formatter against the C library's vsnprintf, byte for
// byte: the console's own formats over every count the converter can give,
// a table of edge values, and the formats it must leave to vsnprintf.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "board/board_facts.h"
#include "posix/text_format.h"
#include "thermo/thermo.h"

namespace
{

// Must exceed the longest text of any test here, since library() counts on its output never being
// cut.
constexpr std::size_t CAPACITY = 1024;

// A length of -1 means that the quick formatter declined; the text is then empty.
struct Result {
    int length;
    std::string text;
};

// `size` is the limit given to the formatter and may be smaller than the array, which lets a test
// try tight buffers. Each formatter is called with the arguments anew, as a va_list cannot be
// walked twice.
Result quick(std::size_t size, const char *format, ...)
{
    char out[CAPACITY];
    va_list arguments;
    va_start(arguments, format);
    const int length = format_text(out, size, format, arguments);
    va_end(arguments);
    // Built from the length and not up to the first NUL, so that a NUL printed by %c stays in the
    // comparison.
    return {length, length >= 0 ? std::string(out, static_cast<std::size_t>(length)) : ""};
}

Result library(const char *format, ...)
{
    char out[CAPACITY];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(out, sizeof out, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs, even when it had to cut it; a text of
    // CAPACITY or more would make this read past the array.
    return {length, std::string(out, static_cast<std::size_t>(length))};
}

// Both formatters over one format and its arguments; the quick one must take
// it and agree.
#define EXPECT_SAME(format, ...)                                                                   \
    do {                                                                                           \
        const Result expected = library(format, __VA_ARGS__);                                      \
        const Result got = quick(CAPACITY, format, __VA_ARGS__);                                   \
        EXPECT_EQ(got.length, expected.length) << format;                                          \
        EXPECT_EQ(got.text, expected.text) << format;                                              \
    } while (0)

TEST(TextFormat, EveryCountAndItsTemperatureAsTheStatusBlockShowsThem)
{
    // Goes through all 65536 bit patterns; the cast turns 0x8000 into -32768 and 0xFFFF into -1.
    for (int word = 0; word <= 0xFFFF; ++word) {
        const auto count = static_cast<std::int16_t>(word);
        const double volts = static_cast<double>(count) / static_cast<double>(COUNTS_PER_VOLT);
        const int channel = word % ANALOG_CHANNELS;
        const Result expected = library("\n%2d    %4d  %5.3f%c[K", channel, count, volts, 27);
        const Result got = quick(CAPACITY, "\n%2d    %4d  %5.3f%c[K", channel, count, volts, 27);
        // A declined format gives an empty text, so comparing the text alone also catches a
        // refusal. ASSERT stops at the first bad count and spares thousands of repeated failures.
        ASSERT_EQ(got.text, expected.text) << "count " << count;
        const Result last = library("\n%2d    %4d  %5.3f", channel, count, volts);
        ASSERT_EQ(quick(CAPACITY, "\n%2d    %4d  %5.3f", channel, count, volts).text, last.text)
            << "count " << count;
        const double celsius = to_celsius(static_cast<float>(volts));
        const Result degrees = library("  %6.2f degC%c[K\n", celsius, 27);
        ASSERT_EQ(quick(CAPACITY, "  %6.2f degC%c[K\n", celsius, 27).text, degrees.text)
            << "count " << count << ", " << celsius << " degC";
    }
}

TEST(TextFormat, TableOfFormatsAndEdgeValues)
{
    EXPECT_SAME("%c", '1');
    EXPECT_SAME("%c", '\n');
    EXPECT_SAME("%c", 0); // a NUL still counts as one character
    EXPECT_SAME("%c[80D", 27);
    EXPECT_SAME("%c[2J%c[H", 27, 27);
    EXPECT_SAME("%3c|", 'x');
    EXPECT_SAME("Driver version is %d.%d\n\n", 1, 0);
    EXPECT_SAME("100%% %d%%", 5);
    // The values lie on both sides of the field widths: 999 is padded in %4d, 1000 fills it and
    // -1000 overflows it. INT_MIN has no positive counterpart in an int, so simply negating it
    // would overflow.
    for (int value : {-32768, -1000, -999, -1, 0, 1, 9, 10, 99, 100, 999, 1000, 12345, 32767,
                      INT_MIN, INT_MAX}) {
        EXPECT_SAME("\n%2d    %4d", value, value);
        EXPECT_SAME("%d|%1d|%12d|%99d", value, value, value, value);
    }
    // Many of these are rounding cases. 0.125 and 0.375 are exact in binary and so true ties at
    // two places, which go to the even digit: 0.12 and 0.38. 0.0005 is not exact, so its stored
    // value decides. -0.0 must keep its sign, and 4503599627370495.5 lies half a unit below 2^52,
    // from where on the formatter may decline.
    for (double value : {0.0,
                         -0.0,
                         0.0005,
                         0.0015,
                         0.0025,
                         -0.0005,
                         0.125,
                         0.375,
                         0.5,
                         1.5,
                         2.5,
                         -2.5,
                         0.995,
                         1.0 / 819.0,
                         -40.01,
                         -40.0,
                         39.9963,
                         40.0061,
                         -40.0098,
                         125.0,
                         999.99,
                         static_cast<double>(TEMP_INVALID),
                         1e-310,
                         std::numeric_limits<double>::denorm_min(),
                         4503599627370495.5,
                         123456789.0625}) {
        EXPECT_SAME("%5.3f|%6.2f|%.1f|%.0f", value, value, value, value);
        EXPECT_SAME("%1.3f|%40.3f|%.3f", value, value, value);
    }
}

TEST(TextFormat, AgreesOnRandomValuesOfEveryMagnitude)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    // The range runs from the smallest denormal up to 2^60, far enough past 2^52 to reach the
    // values that may be declined.
    std::uniform_int_distribution<int> exponent(-1074, 60);
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double value = std::ldexp(fraction(random), exponent(random));
        const Result expected = library("%5.3f %6.2f %.1f %.0f", value, value, value, value);
        const Result got = quick(CAPACITY, "%5.3f %6.2f %.1f %.0f", value, value, value, value);
        // Values too large for its arithmetic go to vsnprintf.
        if (got.length >= 0) {
            // Hexfloat shows the exact value in a failure message; a rounded decimal could hide
            // the bits that matter.
            ASSERT_EQ(got.text, expected.text) << std::hexfloat << value;
        } else {
            // Declining is allowed only from 2^52 up, so the formatter cannot pass this test by
            // refusing ordinary values.
            ASSERT_GE(std::fabs(value), 0x1p52) << std::hexfloat << value;
        }
    }
}

TEST(TextFormat, LeavesToTheLibraryWhatItDoesNotKnow)
{
    // For each of these the formatter must answer -1 and not guess. This group has conversions,
    // flags, lengths and widths outside its set: %99d is taken in the table above, %100d is not.
    EXPECT_EQ(quick(CAPACITY, "%s", "text").length, -1);
    EXPECT_EQ(quick(CAPACITY, "line %02d\n", 3).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%-3d", 3).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%+d", 3).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%ld", 3L).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%*d", 3, 3).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%100d", 3).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%.2d", 3).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%f", 1.0).length, -1); // six places
    EXPECT_EQ(quick(CAPACITY, "%.4f", 1.0).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%e", 1.0).length, -1);
    // The format is a known one here; it is the value (not a number, infinite or too large) that
    // makes it decline.
    EXPECT_EQ(quick(CAPACITY, "%5.3f", std::nan("")).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%5.3f", -HUGE_VAL).length, -1);
    EXPECT_EQ(quick(CAPACITY, "%5.3f", 1e300).length, -1);
    // The format ends in the middle of a conversion, with no letter to say what it is.
    EXPECT_EQ(quick(CAPACITY, "ends in %").length, -1);
    EXPECT_EQ(quick(CAPACITY, "ends in %5").length, -1);
}

TEST(TextFormat, TakesOnlyTextThatFitsWholeWithItsNul)
{
    EXPECT_EQ(quick(8, "%s", "abcdefg").length, -1);
    // Three letters and a field of four make 7 characters, which with the NUL fill the 8 bytes
    // exactly. The %5d below needs 9, and must be declined whole rather than cut.
    Result fits = quick(8, "abc%4d", 1);
    EXPECT_EQ(fits.length, 7);
    EXPECT_EQ(fits.text, "abc   1");
    EXPECT_EQ(quick(8, "abc%5d", 1).length, -1);
    EXPECT_EQ(quick(8, "abcdefgh").length, -1);
    // Even an empty text needs one byte for its NUL.
    EXPECT_EQ(quick(0, "").length, -1);
}

} // namespace
