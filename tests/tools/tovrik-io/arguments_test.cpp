// The lines typed on tovrik-io's command line by the names of the run's
// bench file, mixed with the numbers, ranges and lists every tool takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "tools/common/bench/bench_place.h"

namespace
{

using tovrik_io::parse_lines;
using tovrik_io::parse_numbers;

// The parse calls are handed no bench: they find names through the one made current, so it must be
// set before each test. Relays and inputs keep separate name tables, here relays 5 and 12 and
// input 3.
class NamedLines : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        bench::BenchFile file;
        file.path = "bench.toml";
        file.relay_names[5] = "uut_power";
        file.relay_names[12] = "load";
        file.input_names[3] = "uut_ready";
        bench::set_current(file);
    }
    // Puts an empty bench back, so these names cannot reach a later test in the same process.
    void TearDown() override { bench::set_current({}); }
};

TEST_F(NamedLines, NamesStandForTheirNumbersInListsRangesAndAlone)
{
    // Words and comma lists flatten into one list in the order typed, not sorted: "0-2,load" then
    // "uut_power" gives 0, 1, 2, 12, 5.
    struct Case {
        std::vector<std::string> words;
        std::vector<std::uint16_t> lines;
    } const cases[] = {
        {{"uut_power"}, {5}},
        {{"uut_power,load"}, {5, 12}},
        {{"0-2,load", "uut_power"}, {0, 1, 2, 12, 5}},
        {{"7"}, {7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.front());
        const auto parsed = parse_lines(c.words, "relay", 19);
        // Stops the test before a failed parse is dereferenced below.
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_EQ(*parsed, c.lines);
    }
    // The last argument is the highest line, so "all" must equal 0-19 here.
    EXPECT_EQ(*parse_lines({"all"}, "relay", 19), parse_lines({"0-19"}, "relay", 19).value);
    EXPECT_EQ(*parse_numbers({"uut_ready", "4"}, "input", 31), (std::vector<std::uint16_t>{3, 4}));
}

TEST_F(NamedLines, AWordNeitherNumberNorNameIsRefusedWithTheBenchNamed)
{
    EXPECT_EQ(parse_lines({"uut_pwr"}, "relay", 19).error,
              "relay 'uut_pwr' is not a number 0..19 or a relay's name in bench.toml");
    EXPECT_EQ(parse_lines({"uut_ready"}, "relay", 19).error,
              "relay 'uut_ready' is not a number 0..19 or a relay's name in bench.toml")
        << "an input's name is no relay's";
    // A number past the top gets the range message, not the unknown-name one.
    EXPECT_EQ(parse_lines({"20"}, "relay", 19).error, "relay 20 is out of range 0..19");
    // One bad item refuses the whole list: "load" is valid, but 9-3 runs downwards.
    EXPECT_FALSE(parse_lines({"load,9-3"}, "relay", 19));
    EXPECT_EQ(parse_numbers({"1", "x"}, "input", 31).error,
              "input 'x' is not a number 0..31 or a input's name in bench.toml");
}

} // namespace
