// The checks of the numbers and lines typed on the tools' command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/line_words.h"

namespace
{

using tools_common::line_bits;
using tools_common::parse_lines;
using tools_common::parse_number;
using tools_common::parse_numbers;

// Two kinds of refusal are told apart. A word of digits alone that lies outside the range is "out
// of range" and shown bare, even with 26 digits, so overflow must not wrap into a valid number.
// Anything else is "not a number" and quoted, with control characters escaped so that the message
// stays on one line and can't drive the terminal. Leading zeros are decimal: "007" is 7.
TEST(LineWords, NumbersInRangeOrOneLineNamingTheWordAndTheRange)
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
    // The unit appears only in the message; the word itself is a bare number. Both ends of the
    // range are checked, 0 just below the minimum and 3600000 as the accepted maximum.
    EXPECT_EQ(parse_number("0", "interval", 1, 3600000, "ms").error,
              "interval 0 is out of range 1..3600000 ms");
    EXPECT_EQ(*parse_number("3600000", "interval", 1, 3600000, "ms"), 3600000u);
}

// A good list keeps its order and its duplicates. In the bad one "x" is wrong as well, but only 32
// is reported, because it comes first.
TEST(LineWords, ListIsRefusedAtItsFirstBadWord)
{
    const auto good = parse_numbers({"5", "0", "5", "31"}, "input", 31);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (std::vector<std::uint16_t>{5, 0, 5, 31}));
    EXPECT_EQ(parse_numbers({"1", "32", "x"}, "input", 31).error, "input 32 is out of range 0..31");
}

TEST(LineWords, LinesAreNumbersRangesListsOrAll)
{
    using Lines = std::vector<std::uint16_t>;
    // Words and their comma-separated parts are joined in the order typed, without sorting:
    // "17-19,2" and "4" give 17, 18, 19, 2, 4. A bad range is named alone, as '7-3' in "1,7-3",
    // while an empty part makes the whole word the culprit, as in "3,,5". A leading minus doesn't
    // make a range, so "-1" is refused as a number.
    struct Case {
        std::vector<std::string> words;
        Lines lines; // when error is empty
        const char *error;
    } const cases[] = {
        {{"5"}, {5}, ""},
        {{"0-3"}, {0, 1, 2, 3}, ""},
        {{"3,5,9"}, {3, 5, 9}, ""},
        {{"17-19,2", "4"}, {17, 18, 19, 2, 4}, ""},
        {{"7-7"}, {7}, ""},
        {{"all"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, ""},
        {{"20"}, {}, "relay 20 is out of range 0..19"},
        {{"3,20"}, {}, "relay 20 is out of range 0..19"},
        {{"0-20"}, {}, "relay 20 is out of range 0..19"},
        {{"7-3"}, {}, "relay range '7-3' goes down: write 3-7"},
        {{"1,7-3"}, {}, "relay range '7-3' goes down: write 3-7"},
        {{"3-"}, {}, "relay range '3-' is not two numbers 0..19 like 0-7"},
        {{"0-0x5"}, {}, "relay range '0-0x5' is not two numbers 0..19 like 0-7"},
        {{"3,,5"}, {}, "relay '3,,5' is not a list of numbers 0..19 (like 3,5,9 or 0-7)"},
        {{"3,"}, {}, "relay '3,' is not a list of numbers 0..19 (like 3,5,9 or 0-7)"},
        {{"-1"}, {}, "relay '-1' is not a number 0..19"},
        {{"All"}, {}, "relay 'All' is not a number 0..19"},
        {{"1\n"}, {}, "relay '1\\n' is not a number 0..19"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        const auto parsed = parse_lines(c.words, "relay", 19);
        if (c.error[0] == '\0') {
            ASSERT_TRUE(parsed) << parsed.error;
            EXPECT_EQ(*parsed, c.lines);
        } else {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(parsed.error, c.error);
        }
    }
    EXPECT_EQ(line_bits({3, 5, 3, 31}), (1u << 3) | (1u << 5) | (1u << 31));
}

} // namespace
