// The checks of the words typed on tovrik-io's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tovrik-io/arguments.h"

namespace
{

using tovrik_io::parse_number;
using tovrik_io::parse_numbers;

TEST(Arguments, NumbersInRangeOrOneLineNamingTheWordAndTheRange)
{
    struct Case {
        const char *word;
        unsigned long value; // when error is empty
        const char *error;
    } const cases[] = {
        {"0", 0, ""},
        {"19", 19, ""},
        {"007", 7, ""},
        {"20", 0, "relay 20 is out of range 0..19"},
        {"99999999999999999999999999", 0, "relay 99999999999999999999999999 is out of range 0..19"},
        {"-1", 0, "relay '-1' is not a number 0..19"},
        {"", 0, "relay '' is not a number 0..19"},
        {"5x", 0, "relay '5x' is not a number 0..19"},
        {"0x5", 0, "relay '0x5' is not a number 0..19"},
        {" 5", 0, "relay ' 5' is not a number 0..19"},
        {"5\n", 0, "relay '5\\n' is not a number 0..19"},
        {"\x1b[2J", 0, "relay '\\x1b[2J' is not a number 0..19"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const auto parsed = parse_number(c.word, "relay", 0, 19);
        if (c.error[0] == '\0') {
            ASSERT_TRUE(parsed) << parsed.error;
            EXPECT_EQ(*parsed, c.value);
        } else {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(parsed.error, c.error);
        }
    }
    EXPECT_EQ(parse_number("0", "interval", 1, 3600000, "ms").error,
              "interval 0 is out of range 1..3600000 ms");
    EXPECT_EQ(*parse_number("3600000", "interval", 1, 3600000, "ms"), 3600000u);
}

TEST(Arguments, ListIsRefusedAtItsFirstBadWord)
{
    const auto good = parse_numbers({"5", "0", "5", "31"}, "input", 31);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (std::vector<std::uint16_t>{5, 0, 5, 31}));
    EXPECT_EQ(parse_numbers({"1", "32", "x"}, "input", 31).error, "input 32 is out of range 0..31");
}

} // namespace
