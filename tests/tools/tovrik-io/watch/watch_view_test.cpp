// The view's layout: every value where its ruler says, the relays from the
// sample's relay shadow, marks on the changed values only, and a terminal
// too small for it told so.
#include <gtest/gtest.h>

#include <tovrik.h>

#include "tools/common/bench/bench_place.h"
#include "watch/view.h"

namespace
{

using tovrik_io::BoardSample;
using tovrik_io::compose_view;
using tovrik_io::RelayEntry;
using tovrik_io::ScreenGrid;
using tovrik_io::ValueMarks;
using tovrik_io::WatchFrame;

// A sample in which each channel has a count of its own, 100 times its number except for channels
// 3 and 10, so that a value shown in the wrong row is noticed.
BoardSample sample_with(std::uint32_t inputs, std::uint32_t relays)
{
    BoardSample sample;
    sample.inputs = inputs;
    sample.relays = relays;
    for (std::size_t channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        sample.counts[channel] = static_cast<std::uint16_t>(channel * 100);
        sample.volts[channel] = tovrik_volts(sample.counts[channel]);
    }
    // 0x8000 read as a signed 16-bit count is the lowest there is; its six characters fill the
    // whole column.
    sample.counts[3] = 0x8000; // -32768, the widest
    sample.volts[3] = tovrik_volts(0x8000);
    sample.counts[10] = 1379;
    sample.volts[10] = tovrik_volts(1379);
    // Made from the same count as channel 10, so that the count, the volts and the degC in that
    // row agree.
    sample.celsius = tovrik_celsius(1379);
    return sample;
}

// Composes the view with a fixed title, one user, a rate of 30 and an empty last field, leaving
// the tests to vary only the sample, the marks, the entry and the size.
ScreenGrid view_of(const BoardSample &sample, ValueMarks marks, const RelayEntry &entry,
                   int rows = 24, int columns = 80)
{
    return compose_view({sample,
                         marks,
                         entry,
                         "tovrik-io-sim watch, simulated board",
                         {{4242, "tovrik-io-sim"}},
                         30,
                         ""},
                        rows, columns);
}

TEST(WatchView, ShowsEveryValueUnderItsNumber)
{
    const RelayEntry entry;
    // Bits 31 and 0 are the two ends of the input ruler, which counts down from the left. Relays
    // 19 and 12 are the first and the eighth digit of theirs.
    const ScreenGrid grid = view_of(sample_with(0x80000001u, 1u << 12 | 1u << 19), {}, entry);
    const char *const expected[24] = {
        "tovrik-io-sim watch, simulated board, used by 4242 (tovrik-io-sim)",
        "",
        "         Inputs                            Relays (the relay shadow)",
        "         33222222222211111111110000000000  11111111110000000000",
        "         10987654321098765432109876543210  98765432109876543210",
        "Level    10000000000000000000000000000001  10000001000000000000",
        "",
        " Ch  Counts    Volts                             redrawn up to 30 times a second",
        "  0       0    0.000",
        "  1     100    0.122",
        "  2     200    0.244",
        "  3  -32768  -40.010",
        "  4     400    0.488",
        "  5     500    0.611",
        "  6     600    0.733",
        "  7     700    0.855",
        "  8     800    0.977",
        "  9     900    1.099",
        " 10    1379    1.684   25.00 degC",
        "",
        "Command: _",
        "",
        "",
        "Sxx or Cxx and Enter: switch relay xx (0-19) on or off.  Esc clears.  q quits.",
    };
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(grid.row_text(row), expected[row]) << "row " << row + 1;
    }
}

TEST(WatchView, MarksTheChangedValuesOnly)
{
    const RelayEntry entry;
    // All levels are 0 here, so a mark can come only from the ValueMarks and not from a line being
    // on.
    const ScreenGrid grid =
        view_of(sample_with(0, 0), ValueMarks{1u << 0, 1u << 12, 1u << 10}, entry);
    // Counts the marked cells of the whole grid, so that one too many anywhere fails as well as
    // one missing.
    int marked = 0;
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            marked += grid.at(row, column).marked ? 1 : 0;
        }
    }
    // Input 31 stands in column 9, so input n is in column 9 + 31 - n.
    EXPECT_TRUE(grid.at(5, 9 + 31).marked); // input 0
    // Relay 19 stands in column 43, so relay n is in column 43 + 19 - n: 50 for relay 12.
    EXPECT_TRUE(grid.at(5, 43 + 7).marked); // relay 12
    // Channel 0 is in row 8 counted from 0, so channel 10 is in row 18.
    EXPECT_TRUE(grid.at(18, 10).marked);    // channel 10's count
    EXPECT_TRUE(grid.at(18, 19).marked);    // its volts
    EXPECT_TRUE(grid.at(18, 29).marked);    // its degC
    // A number is marked over its full field, leading blanks included: 6 for the count, as wide as
    // "-32768", 7 for the volts, as wide as "-40.010", and 11 for " 25.00 degC".
    EXPECT_EQ(marked, 1 + 1 + 6 + 7 + 11);
}

TEST(WatchView, ShowsTheEntryAndTheTemperatureOutsideTheTable)
{
    RelayEntry entry;
    // S20 is dropped at Enter and leaves a reason; the C after it starts a new command and clears
    // that reason, which is why row 21 is empty below.
    for (const char c : std::string("S20\rC1")) {
        entry.key({c == '\r' ? tovrik_io::EntryKey::enter : tovrik_io::EntryKey::character, c});
    }
    BoardSample sample = sample_with(0, 0);
    sample.counts[10] = 0;
    sample.volts[10] = 0.0;
    sample.celsius = TOVRIK_TEMP_INVALID;
    const ScreenGrid grid = view_of(sample, {}, entry);
    EXPECT_EQ(grid.row_text(18), " 10       0    0.000  outside the thermistor's table");
    EXPECT_EQ(grid.row_text(20), "Command: C1_");
    EXPECT_EQ(grid.row_text(21), "");
}

TEST(WatchView, BelowEightyByTwentyFourSaysWhatItNeeds)
{
    const RelayEntry entry;
    const BoardSample sample = sample_with(0, 0);
    const ScreenGrid short_one = view_of(sample, {}, entry, 23, 80);
    // The sizes in the message are columns by rows, the other way round from the arguments. One
    // row too few is enough to lose the view.
    EXPECT_EQ(short_one.row_text(0), "Terminal 80x23 too small: needs 80x24 (q quits)");
    EXPECT_EQ(short_one.row_text(1), "");

    const ScreenGrid narrow = view_of(sample, {}, entry, 30, 40);
    // The first 40 characters end after "(q"; the rest goes on at the start of the next row, its
    // space included, instead of being cut off.
    EXPECT_EQ(narrow.row_text(0), "Terminal 40x30 too small: needs 80x24 (q");
    EXPECT_EQ(narrow.row_text(1), " quits)");

    const ScreenGrid big = view_of(sample, {}, entry, 50, 132);
    // A bigger terminal keeps its own size, and the layout stays at the top left.
    EXPECT_EQ(big.rows(), 50);
    EXPECT_EQ(big.row_text(20), "Command: _");
}

} // namespace

namespace
{

TEST(WatchView, NamesTheBenchsLinesAndMarksAChannelOutsideItsLimits)
{
    // With the counts of sample_with, channel 2 at 0.244 V keeps its maximum of 1 V, channel 4 at
    // 0.488 V is under its minimum of 2.40 V, and channel 10 at 25.00 degC is over 20.
    const auto file = bench::parse_bench("[relays]\nuut_power = 12\n[inputs]\nuut_ready = 0\n"
                                         "[channels]\nvsupply = { channel = 4, min = \"2.40 V\" }\n"
                                         "vref = { channel = 2, max = \"1 V\" }\n"
                                         "case_temp = { channel = 10, max = \"20 degC\" }\n",
                                         "bench.toml");
    // Has to stop the test here, since the next line takes the parsed value.
    ASSERT_TRUE(file) << file.error;
    bench::set_current(*file.value);
    const RelayEntry entry;
    const ScreenGrid grid = view_of(sample_with(1u, 1u << 12), {}, entry);
    // The current bench is shared by the whole process. It is emptied before the checks, because
    // other tests here expect no names, for example an empty row 6.
    bench::set_current({});
    EXPECT_EQ(grid.row_text(6), "Named    input 0 uut_ready 1  relay 12 uut_power 1");
    EXPECT_EQ(grid.row_text(10), "  2     200    0.244  vref");
    EXPECT_EQ(grid.row_text(12), "  4     400    0.488  vsupply  ! below min 2.400 V");
    EXPECT_EQ(grid.row_text(18),
              " 10    1379    1.684   25.00 degC  case_temp  ! above max 20.00 degC");
    // The name starts in column 22 and takes 7 characters; after two blanks the "!" of the limit
    // is in column 31.
    EXPECT_FALSE(grid.at(12, 22).marked) << "the name is not marked";
    EXPECT_TRUE(grid.at(12, 31).marked) << "the broken limit is";
    // Column 28 is where a "!" would stand after "vref" and two blanks.
    EXPECT_FALSE(grid.at(10, 28).marked) << "a channel within its limits has no mark";
}

} // namespace

// Every program using the board is listed while there is room: on the title
// row, then on the free row under it, the wider terminal taking more; only
// those that fit on neither are counted as "+N more".
TEST(WatchView, ListsEveryProgramUsingTheBoardWhileThereIsRoom)
{
    const BoardSample sample = sample_with(0, 0);
    const RelayEntry entry;
    std::vector<tools_common::UserShown> users;
    for (long pid = 4242; pid < 4242 + 12; ++pid) {
        users.push_back({pid, "tovrik-io-sim"});
    }
    // Composes the view for the first `count` users, which must not be more than the 12 made
    // above.
    const auto view = [&](std::size_t count, int columns) {
        return compose_view(
            {sample,
             {},
             entry,
             "tovrik-io-sim watch, simulated board",
             std::vector<tools_common::UserShown>(users.begin(), users.begin() + count),
             30,
             ""},
            24, columns);
    };
    // One fits beside the title on 80 columns, the second goes below it
    // rather than into "+1 more".
    const ScreenGrid two = view(2, 80);
    // Up to here the row takes 67 characters with its comma; the next user would need 21 more and
    // pass 80. The comma stays to show that the list goes on below.
    EXPECT_EQ(two.row_text(0),
              "tovrik-io-sim watch, simulated board, used by 4242 (tovrik-io-sim),");
    EXPECT_EQ(two.row_text(1), "    4243 (tovrik-io-sim)");
    const ScreenGrid one = view(1, 80);
    EXPECT_EQ(one.row_text(0),
              "tovrik-io-sim watch, simulated board, used by 4242 (tovrik-io-sim)");
    EXPECT_EQ(one.row_text(1), "");
    // Four: the title row, then three on the next.
    const ScreenGrid four = view(4, 80);
    EXPECT_EQ(four.row_text(1),
              "    4243 (tovrik-io-sim), 4244 (tovrik-io-sim), 4245 (tovrik-io-sim)");
    // Twelve on 80 columns: what fits, and the rest counted.
    const ScreenGrid twelve = view(12, 80);
    // Indent, three users and their commas take 68 characters and ", +8 more" makes 77, while a
    // fourth user would need 90. Twelve less the one above and these three leaves 8.
    EXPECT_EQ(twelve.row_text(1),
              "    4243 (tovrik-io-sim), 4244 (tovrik-io-sim), 4245 (tovrik-io-sim), +8 more");
    // A wider terminal lists them all.
    const ScreenGrid wide = view(12, 200);
    // In 200 columns at most seven users fit beside the title (198 characters, 199 with the
    // comma), so the last one has to be on the second row.
    EXPECT_EQ(wide.row_text(1).find("more"), std::string::npos) << wide.row_text(1);
    EXPECT_NE(wide.row_text(1).find("4253 (tovrik-io-sim)"), std::string::npos);
}
