#include "tools/tovrik-sim/trace_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace tovrik_sim;
using Kind = TraceLine::Kind;

TraceLine access(std::uint64_t sequence)
{
    return {Kind::access, sequence, "read  0x601 input data    0x00"};
}

TraceLine transfer(std::uint64_t sequence)
{
    return {Kind::transfer, sequence, "relay transfer: 43 writes, relays on: 12"};
}

TraceLine note(const std::string &text)
{
    return {Kind::note, 0, text};
}

// Every number skipped is counted in a note, so the count of earlier
// accesses is always one less than the first number listed; a summary stands
// under its own number unless it follows the access that completed it.
TEST(TraceListing, SkippedNumbersAreCountedWhereTheyAre)
{
    TraceColumns columns;
    EXPECT_EQ(lay_out({transfer(1468265151), access(1468265206), access(1468265207),
                       transfer(1468265207), access(1468265300)},
                      columns),
              (std::vector<std::string>{
                  "(1468265150 earlier accesses no longer held)",
                  "1468265151  = relay transfer: 43 writes, relays on: 12",
                  "(54 accesses no longer held)",
                  "1468265206  read  0x601 input data    0x00",
                  "1468265207  read  0x601 input data    0x00",
                  "            = relay transfer: 43 writes, relays on: 12",
                  "(92 accesses no longer held)",
                  "1468265300  read  0x601 input data    0x00",
              }));
    EXPECT_EQ(columns.last, 1468265300u);

    TraceColumns fresh;
    EXPECT_EQ(lay_out({access(1), access(2)}, fresh),
              (std::vector<std::string>{"       1  read  0x601 input data    0x00",
                                        "       2  read  0x601 input data    0x00"}));
}

// The column is as wide as the largest number of a batch, at least 8, and
// never narrows again, so the text stays aligned as numbers grow.
TEST(TraceListing, NumberColumnOnlyWidens)
{
    TraceColumns columns;
    columns.last = 99999998;
    columns.skipped = "went by unseen";
    const auto first = lay_out({access(99999999), access(100000000)}, columns);
    EXPECT_EQ(first, (std::vector<std::string>{" 99999999  read  0x601 input data    0x00",
                                               "100000000  read  0x601 input data    0x00"}));
    EXPECT_EQ(columns.width, 9);
    const auto next = lay_out({access(100000003)}, columns);
    EXPECT_EQ(next, (std::vector<std::string>{"(2 accesses went by unseen)",
                                              "100000003  read  0x601 input data    0x00"}));

    TraceColumns relays;
    relays.note_skips = false; // relay writes are numbered among all accesses
    EXPECT_EQ(lay_out({note("(3 earlier relay writes no longer held)"), transfer(500)}, relays),
              (std::vector<std::string>{"(3 earlier relay writes no longer held)",
                                        "     500  = relay transfer: 43 writes, relays on: 12"}));
}

TEST(TraceListing, LastLinesCountsOnlyListedLines)
{
    const std::vector<TraceLine> lines{note("(9 earlier)"), access(10), access(11),
                                       note("(1 gap)"),     access(13), transfer(13)};
    const auto text_of = [](const std::vector<TraceLine> &kept) {
        std::vector<std::string> out;
        for (const TraceLine &line : kept) {
            out.push_back(line.kind == Kind::note ? line.text : std::to_string(line.sequence));
        }
        return out;
    };
    EXPECT_EQ(text_of(last_lines(lines, 2)), (std::vector<std::string>{"13", "13"}));
    EXPECT_EQ(text_of(last_lines(lines, 3)),
              (std::vector<std::string>{"11", "(1 gap)", "13", "13"}));
    EXPECT_EQ(last_lines(lines, 10).size(), lines.size());
    EXPECT_TRUE(last_lines(lines, 0).empty());

    // A summary kept without its access stands under its own number.
    TraceColumns columns;
    columns.last = 12;
    EXPECT_EQ(lay_out(last_lines(lines, 1), columns),
              (std::vector<std::string>{"      13  = relay transfer: 43 writes, relays on: 12"}));
}

} // namespace
