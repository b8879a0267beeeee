/*
 * Compares the texts made from a board snapshot: the status text, its JSON form and the watch
 * screen. The tests share the board from sample_board and look for whole lines or JSON pieces in
 * the result, so a changed value there has to be followed through the expected strings. The last
 * test covers the row count by which a screen is found too large for its window.
 */
#include "status_format.h"
#include "watch_view.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace tovrik_sim;

sim::Snapshot sample_board()
{
    sim::Snapshot board;
    board.inputs = 0x80000001u; // inputs 31 and 0
    board.counts[0] = 819;      // 1.000 V
    board.counts[3] = 0xFFFF;   // the word reads as -1
    board.counts[10] = 1379;    // about 25 degC
    // Relays 19 and 12, which is 524288 + 4096 = 528384 in the JSON.
    board.relay_outputs = (1u << 19) | (1u << 12);
    board.control = 0x4D;
    board.relay_shadow_lo = 0x1000;
    // The low half holds relays 0 to 15, so bit 12 of 0x1000 is relay 12. Here bit 3 is relay 16 +
    // 3 = 19, and the F above it must not be listed.
    board.relay_shadow_hi = 0xF8; // bits 4..7 are not relays
    board.fault = sim::Fault::adc_stuck;
    board.users = {{4321, "tovrik-test-sim"}, {4330, "python3"}};
    return board;
}

bool has_line(const std::string &text, const std::string &line)
{
    // The added newline lets the first line match too. The line must be whole and end in a
    // newline, so trailing spaces make it fail.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(StatusFormat, TextShowsTheBoardAsTheConsoleOrdersIt)
{
    const std::string text = status_text({"/tmp/board.state", sample_board(), std::nullopt});
    EXPECT_TRUE(has_line(text, "inputs      31..0  10000000000000000000000000000001  0x80000001"))
        << text;
    EXPECT_TRUE(has_line(text, " 0     819  1.000")) << text;
    EXPECT_TRUE(has_line(text, " 3      -1  -0.001")) << text;
    EXPECT_TRUE(has_line(text, "10    1379  1.684   25.00 degC")) << text;
    EXPECT_TRUE(has_line(text, "relays      19..0  10000001000000000000  latched on: 12 19"))
        << text;
    EXPECT_TRUE(has_line(text, "control     0x4D")) << text;
    EXPECT_TRUE(
        has_line(text, "BIOS data   0xB0 0x00  0xB1 0x10  0xB2 0xF8  0xB3 0x00  shadow on: 12 19"))
        << text;
    EXPECT_TRUE(has_line(text, "fault       adc-stuck")) << text;
    EXPECT_TRUE(has_line(text, "used by     4321 (tovrik-test-sim), 4330 (python3)")) << text;
    EXPECT_EQ(text.find("bench"), std::string::npos) << "no bench runs";

    const std::string with_bench = status_text(
        {"/tmp/board.state", sample_board(), tovrik_sim::RunningBench{77, "unit.toml"}});
    EXPECT_TRUE(has_line(with_bench, "bench       running: process 77, unit.toml")) << with_bench;
}

TEST(StatusFormat, JsonHoldsEveryValueAndNullOutsideTheTable)
{
    sim::Snapshot board = sample_board();
    const std::string json =
        status_json({"/tmp/a \"b\".state", board, tovrik_sim::RunningBench{77, "unit.toml"}});
    EXPECT_EQ(json.back(), '\n');
    // The first newline is also the last character, so the JSON is a single line that can be read
    // as one record.
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    for (const char *piece :
         {"\"state_file\":\"/tmp/a \\\"b\\\".state\"", "\"fault\":\"adc-stuck\"",
          "\"inputs\":2147483649",
          "\"input_bits\":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]",
          "\"users\":[{\"pid\":4321,\"name\":\"tovrik-test-sim\"},{\"pid\":4330,\"name\":"
          "\"python3\"}]",
          "\"counts\":[819,0,0,-1,0,0,0,0,0,0,1379]",
          "\"volts\":[1.0,0.0,0.0,-0.001,0.0,0.0,0.0,0.0,0.0,0.0,1.684]", "\"degC\":25.0",
          "\"relays\":528384", "\"control\":77", "\"bench\":{\"pid\":77,\"file\":\"unit.toml\"}",
          "\"bda\":{\"relay_shadow_lo\":4096,\"relay_shadow_hi\":248,\"relay_shift_busy\":0}"}) {
        EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
    }
    // One below count 62, which still shows a temperature; the value turns to null instead of
    // being left out.
    board.counts[10] = 61;
    const std::string outside = status_json({"x", board, std::nullopt});
    EXPECT_NE(outside.find("\"degC\":null"), std::string::npos);
}

TEST(StatusFormat, WatchScreenShowsInputsRelaysAndChannels)
{
    const std::string screen = watch_screen("/tmp/board.state", sample_board());
    EXPECT_TRUE(has_line(screen, "inputs  31..0  10000000000000000000000000000001")) << screen;
    EXPECT_TRUE(has_line(screen, "relays  19..0  10000001000000000000  latched on: 12 19"))
        << screen;
    EXPECT_TRUE(has_line(screen, "10    1379  1.684   25.00 degC")) << screen;
}

// The rows a screen takes decide whether the watch view fits its window.
TEST(StatusFormat, RowsNeededCountWrappedLinesAndTheCursorRow)
{
    // The cursor rests on the row after the last newline and needs a row too, so even an empty
    // text takes 1. A line of exactly 80 fills one row and does not wrap, which makes 2 with the
    // cursor; 81 wraps and makes 3.
    EXPECT_EQ(rows_needed("", 80), 1);
    EXPECT_EQ(rows_needed("a\n\nb\n", 80), 4);
    EXPECT_EQ(rows_needed(std::string(80, 'x') + "\n", 80), 2);
    EXPECT_EQ(rows_needed(std::string(81, 'x') + "\n", 80), 3);
    EXPECT_EQ(rows_needed(std::string(100, 'x') + "\n" + "y\n", 50), 4);
    const std::string screen = watch_screen("/tmp/board.state", sample_board());
    EXPECT_EQ(rows_needed(screen, 80), 19) << screen;
    // The arguments are the columns, the rows needed and the rows there are.
    EXPECT_EQ(too_small_screen(80, 19, 15), "Terminal 80x15 too small: needs 80x19 (q quits)\n");
}

} // namespace
