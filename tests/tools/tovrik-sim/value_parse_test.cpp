/*
 * Checks the parsers that turn typed text into counts, input and channel numbers, levels, masks,
 * temperatures and line counts. Each returns a result that tests true when it holds a value and
 * otherwise carries an error message. Good texts are compared by value; bad ones must be refused
 * whole, so trailing characters, a missing number or a value out of range never yield a partial
 * result. Several messages are compared word for word, so rewording one means changing its test.
 */
#include "value_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

using namespace tovrik_sim;

struct AnalogCase {
    const char *text;
    bool ok;
    std::uint16_t word;     // when ok
    const char *error_part; // when not ok: a piece the message must hold
};

TEST(ValueParse, AnalogValueTakesCountsWordsAndVolts)
{
    // Decimal counts are signed and stored as two's complement, so -1 becomes 0xFFFF and 32768 is
    // refused. Hex gives the raw 16-bit word instead, which is why 0xFFFF and 0x8000 are accepted.
    // Volts scale by 819 counts each: 40 V is 32760 and fits, 41 V would be 33579 and does not.
    // The twenty-digit count is too large even for a 64-bit integer and must still be reported as
    // not fitting.
    const AnalogCase cases[] = {
        {"0", true, 0x0000, ""},
        {"1379", true, 1379, ""},
        {"-1", true, 0xFFFF, ""},
        {"-32768", true, 0x8000, ""},
        {"32767", true, 0x7FFF, ""},
        {"0xFFFF", true, 0xFFFF, ""},
        {"0x0563", true, 0x0563, ""},
        {"0X8000", true, 0x8000, ""},
        {"2.5V", true, 2048, ""}, // 2047.5 counts rounds away from zero
        {"1V", true, 819, ""},
        {"0v", true, 0, ""},
        {"-1V", true, static_cast<std::uint16_t>(-819), ""},
        {"40V", true, 32760, ""},
        {"32768", false, 0, "count 32768 does not fit"},
        {"-32769", false, 0, "count -32769 does not fit"},
        {"99999999999999999999", false, 0, "does not fit"},
        {"0x10000", false, 0, "does not fit"},
        {"0x", false, 0, "is not a count"},
        {"41V", false, 0, "voltage '41V' does not fit"},
        {"abc", false, 0, "'abc' is not a count or a voltage"},
        {"2.5", false, 0, "is not a count"},
        {"V", false, 0, "is not a number of volts"},
        {"12 ", false, 0, "is not a count"},
        {"", false, 0, "is not a count"},
        {"nanV", false, 0, "is not a number of volts"},
    };
    for (const AnalogCase &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_analog_value(c.text);
        // A mismatch ends the whole test here, before a failed result could be dereferenced below.
        ASSERT_EQ(static_cast<bool>(parsed), c.ok) << parsed.error;
        if (c.ok) {
            EXPECT_EQ(*parsed, c.word);
        } else {
            EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << parsed.error;
            // The message must stay on one line.
            EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        }
    }
}

TEST(ValueParse, NumbersOutsideTheirRangeAreNamed)
{
    EXPECT_EQ(*parse_input_number("0"), 0);
    EXPECT_EQ(*parse_input_number("31"), 31);
    // A number outside the range is quoted bare with the range, while text that is no number is
    // put in quotes and gets a different message.
    EXPECT_EQ(parse_input_number("32").error, "input number 32 is out of range 0..31");
    EXPECT_EQ(parse_input_number("-1").error, "input number -1 is out of range 0..31");
    EXPECT_EQ(parse_input_number("x").error, "input number 'x' is not a number");
    EXPECT_EQ(*parse_channel("10"), 10);
    EXPECT_EQ(parse_channel("11").error, "channel 11 is out of range 0..10");
    EXPECT_FALSE(parse_channel("3.0"));
}

TEST(ValueParse, LevelIsZeroOrOneOffOrOnLowOrHigh)
{
    // Words match in any mix of case, but just as a whole: "o" and "onn" below are refused, and so
    // is "01", although its numeric value is 1.
    for (const char *on : {"1", "on", "high", "ON", "High"}) {
        ASSERT_TRUE(parse_level(on)) << on;
        EXPECT_TRUE(*parse_level(on)) << on;
    }
    for (const char *off : {"0", "off", "low", "OFF", "Low"}) {
        ASSERT_TRUE(parse_level(off)) << off;
        EXPECT_FALSE(*parse_level(off)) << off;
    }
    for (const char *bad : {"2", "yes", "", "01", "o", "onn"}) {
        EXPECT_FALSE(parse_level(bad)) << bad;
    }
    EXPECT_EQ(parse_level("2").error, "input level '2' is not 0 or 1, off or on, low or high");
}

TEST(ValueParse, InputMaskIsHexWithOrWithoutPrefix)
{
    EXPECT_EQ(*parse_input_mask("0xF000000F"), 0xF000000Fu);
    EXPECT_EQ(*parse_input_mask("ffffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(*parse_input_mask("1"), 1u);
    // Nine digits would need more than 32 bits, and a bare "0x" has no digits at all. The minus
    // sign needs refusing explicitly if strtoul is used, as that accepts it and wraps the value.
    for (const char *bad : {"", "0x", "123456789", "0x1_0", "-1", "g"}) {
        EXPECT_FALSE(parse_input_mask(bad)) << bad;
    }
}

TEST(ValueParse, CelsiusIsAFiniteNumberWithOrWithoutItsUnit)
{
    const struct {
        const char *text;
        double degc;
    } good[] = {{"25", 25.0},  {"-39.5", -39.5}, {"25C", 25.0},
                {"25c", 25.0}, {"25degC", 25.0}, {"-39.5DEGC", -39.5}};
    for (const auto &c : good) {
        const auto parsed = parse_celsius(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error;
        EXPECT_DOUBLE_EQ(*parsed, c.degc) << c.text;
    }
    // One unit may follow the number directly, with no space and no second C. The last three are
    // forms that strtod would read in full or up to the unit, so the parser has to be stricter
    // than that.
    for (const char *bad : {"", "abc", "C", "degC", "25 C", "25CC", "25degCC", "25F", "25deg",
                            "inf", "nanC", "1e3"}) {
        EXPECT_FALSE(parse_celsius(bad)) << bad;
    }
    EXPECT_EQ(parse_celsius("25F").error, "temperature '25F' is not a number of degC");
}

TEST(ValueParse, LineCountIsAWholeNumber)
{
    // Zero is a valid count, for which last_lines() keeps nothing.
    EXPECT_EQ(*parse_line_count("0"), 0u);
    EXPECT_EQ(*parse_line_count("20"), 20u);
    for (const char *bad : {"", "-1", "x", "2.5", "20 "}) {
        EXPECT_FALSE(parse_line_count(bad)) << bad;
    }
    EXPECT_EQ(parse_line_count("-1").error, "line count '-1' is not a whole number 0 or more");
}

} // namespace
