/*
 * Checks how bench text becomes names, limits and simulated answers, and how mistakes in it are
 * reported. parse_bench takes the text and a file name for its messages, and gives a result that
 * is either true with a value or false with an error; read_bench is tried only on a path that does
 * not exist. The last test makes a parsed bench the current one, which line_number and labelled
 * then consult, and puts an empty one back when it is done.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tools/common/bench/bench_file.h"
#include "tools/common/bench/bench_place.h"

namespace
{

using bench::LineKind;

// Two tests read this text and expect its exact numbers, so a change here has to be followed in
// both. It shows both ways to give a channel: a table with limits (vsupply) and a bare number
// (vref).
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
    // limits is indexed by channel number; vref is a bare 2 and so has none.
    EXPECT_FALSE(file.limits[2].any());
    EXPECT_TRUE(file.limits[10].celsius);
    // Only max is given for case_temp, so the low side stays empty rather than zero.
    EXPECT_FALSE(file.limits[10].low);

    ASSERT_EQ(file.input_answers.size(), 1u);
    const bench::InputAnswer &ready = file.input_answers[0];
    EXPECT_EQ(ready.input, 3u);
    // The count is in microseconds: 50 ms gives 50000.
    EXPECT_EQ(ready.delay.count(), 50000);
    // Bit n of the mask is relay n. With 1 << 5 uut_power is on and uut_load off, so the
    // expression holds; adding 1 << 6 turns uut_load on and it no longer does.
    EXPECT_TRUE(ready.follows.holds(1u << 5));
    EXPECT_FALSE(ready.follows.holds((1u << 5) | (1u << 6)));

    // Only vsupply is listed here: case_temp is described by heats and is found in file.heat
    // instead.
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

// kind also becomes the test's name, so two entries must not share one, even after other
// characters have turned into '_'.
struct Mistake {
    const char *kind;
    const char *text;
    const char *message; // the whole line, after the program's name
};

// The bench file's text as a failure or ctest's list shows the case: its
// start, enough to tell the cases apart on one line.
void PrintTo(const Mistake &m, std::ostream *out)
{
    // The cut is made on the raw text, before PrintToString quotes it and escapes the line breaks,
    // which keeps the case on one line.
    constexpr std::size_t SHOWN = 48;
    const std::string text(m.text);
    *out << ::testing::PrintToString(text.substr(0, SHOWN)) << (text.size() > SHOWN ? "..." : "");
}

// Every mistake is named with the file and the line it is on.
const Mistake MISTAKES[] = {
    {"unknown part", "[relays]\nuut_power = 5\n[outputs]\nfan = 1\n",
     "b.toml:3: unknown part 'outputs': a bench file has relays, inputs, channels and simulate"},
    {"unknown line in the simulation",
     "[inputs]\nuut_ready = 3\n[simulate.inputs]\nready = { follows = \"x\" }\n",
     "b.toml:4: 'ready' names no input of the bench (name it under [inputs])"},
    {"unknown key", "[channels]\nv = { channel = 4, maximum = \"2 V\" }\n",
     "b.toml:2: unknown key 'maximum' for channel 'v' (it takes channel, min, max)"},
    {"relay out of range", "[relays]\nuut_power = 5\nfan = 25\n",
     "b.toml:3: relay 25 is out of range 0..19"},
    {"input out of range", "[inputs]\nready = -1\n", "b.toml:2: input -1 is out of range 0..31"},
    {"channel out of range", "[channels]\nv = { channel = 11 }\n",
     "b.toml:2: channel 11 is out of range 0..10"},
    {"limit out of range", "[channels]\nv = { channel = 4, max = \"50 V\" }\n",
     "b.toml:2: channel 'v' max '50 V' is out of range -40..40 V"},
    {"not a number", "[relays]\nfan = \"five\"\n", "b.toml:2: relay 'fan' needs a number 0..19"},
    {"two names for one line", "[relays]\nuut_power = 5\n\nmains = 5\n",
     "b.toml:4: relay 5 already has the name 'uut_power' (line 2)"},
    {"one name for two lines", "[relays]\nuut = 5\n[inputs]\nuut = 3\n",
     "b.toml:4: name 'uut' already names relay 5 (line 2)"},
    {"one name twice in a part", "[relays]\nuut = 5\nuut = 6\n",
     "b.toml:3: Error while parsing key-value pair: cannot redefine existing integer 'uut'"},
    {"bad name", "[relays]\n\"5v\" = 5\n",
     "b.toml:2: name '5v' must start with a letter and hold only letters, digits, '_' and '-' (at "
     "most 32)"},
    {"bad unit", "[channels]\nv = { channel = 4, min = \"2.4 A\" }\n",
     "b.toml:2: channel 'v' min '2.4 A' has unit 'A': needs V or mV"},
    {"no unit", "[channels]\nv = { channel = 4, min = \"2.4\" }\n",
     "b.toml:2: channel 'v' min '2.4' has no unit: needs V or mV"},
    {"bare number", "[channels]\nv = { channel = 4, min = 2.4 }\n",
     "b.toml:2: channel 'v' min must be a string with its unit, as \"1 V\""},
    {"min above max", "[channels]\nv = { channel = 4, min = \"3 V\", max = \"2 V\" }\n",
     "b.toml:2: channel 'v' min lies above its max"},
    {"negative delay",
     "[relays]\np = 5\n[inputs]\nr = 3\n[simulate.inputs]\nr = { follows = \"p\", delay = \"-5 "
     "ms\" }\n",
     "b.toml:6: input 'r' delay '-5 ms' is out of range 0..60000 ms"},
    {"delay too long",
     "[relays]\np = 5\n[inputs]\nr = 3\n[simulate.inputs]\nr = { follows = \"p\", delay = \"2 "
     "min\" }\n",
     "b.toml:6: input 'r' delay '2 min' has unit 'min': needs s, ms or us"},
    {"delay not a time",
     "[relays]\np = 5\n[inputs]\nr = 3\n[simulate.inputs]\nr = { follows = \"p\", delay = \"soon\" "
     "}\n",
     "b.toml:6: input 'r' delay 'soon' is not a number with its unit (s, ms or us)"},
    {"expression names no relay",
     "[relays]\np = 5\n[inputs]\nr = 3\n[simulate.inputs]\nr = { follows = \"p and q\" }\n",
     "b.toml:6: input 'r' follows: relay expression 'p and q': 'q' names no relay of the bench"},
    {"simulated value out of range",
     "[relays]\np = 5\n[channels]\nv = 4\n[simulate.channels]\nv = { when = \"p\", on = \"41 V\" "
     "}\n",
     "b.toml:6: channel 'v' on '41 V' is out of range -40..40 V"},
    {"temperature out of range",
     "[relays]\np = 5\n[channels]\nt = 10\n[simulate.channels]\n"
     "t = { heats = \"p\", rise = \"1 degC/s\", up_to = \"300 degC\" }\n",
     "b.toml:6: channel 't' up_to '300 degC' is out of range -39.9..125 degC"},
    {"not TOML", "[relays\nuut = 5\n",
     "b.toml:1: Error while parsing table header: expected ']', saw '\\n'"},
};

class BenchMistake : public ::testing::TestWithParam<Mistake>
{
};

// Compares the whole message, so a change of wording, range or line number in the parser has to be
// made in the table too. No file is needed: b.toml is only the name the messages start with.
TEST_P(BenchMistake, IsRefusedWithItsLine)
{
    const auto read = bench::parse_bench(GetParam().text, "b.toml");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error, GetParam().message);
}

// GoogleTest accepts only letters, digits and '_' in these names, so "unknown part" becomes
// unknown_part.
INSTANTIATE_TEST_SUITE_P(Kinds, BenchMistake, ::testing::ValuesIn(MISTAKES), [](const auto &test) {
    std::string name;
    for (const char *c = test.param.kind; *c; ++c) {
        // isalnum is undefined for a negative char, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

TEST(BenchFile, MissingFileIsNamed)
{
    const auto read = bench::read_bench("/nonexistent/bench.toml");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error, "bench file '/nonexistent/bench.toml': No such file or directory");
}

TEST(BenchLines, WordsAreNumbersOrNames)
{
    // line_number and labelled look names up in the bench set here, not in an argument.
    bench::set_current(*bench::parse_bench(GOOD, "bench.toml").value);
    EXPECT_EQ(*bench::line_number("uut_power", LineKind::relay), 5u);
    EXPECT_EQ(*bench::line_number("07", LineKind::relay), 7u);
    // 20 reads as a number, so it is refused for its range and not as an unknown name.
    EXPECT_EQ(bench::line_number("20", LineKind::relay).error, "relay 20 is out of range 0..19");
    // uut_ready is in the bench, but as an input; a name counts only for its own kind of line.
    EXPECT_EQ(bench::line_number("uut_ready", LineKind::relay).error,
              "relay 'uut_ready' is not a number 0..19 or a relay's name in bench.toml");
    EXPECT_EQ(bench::labelled(LineKind::channel, 4), "4 vsupply");
    EXPECT_EQ(bench::labelled(LineKind::channel, 5), "5");
    // An empty bench forgets the names, so nothing carries over to a later test; with no file to
    // name, the message ends after the range.
    bench::set_current({});
    EXPECT_EQ(bench::line_number("uut_power", LineKind::relay).error,
              "relay 'uut_power' is not a number 0..19");
}

} // namespace
