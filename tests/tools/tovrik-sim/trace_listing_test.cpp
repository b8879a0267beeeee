#include "trace_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/time_zone.h"

namespace
{

using namespace tovrik_sim;
using Kind = TraceLine::Kind;

// 8123.456789 s after boot, which the wall clock of these tests (booted at
// 2026-12-22T20:30:00Z, in UTC) shows as 22:45:23.456789.
constexpr std::uint64_t WHEN = 8123456789000;
constexpr std::int64_t BOOTED = 1797971400000000000;
const std::string AT = " 8123.456789  2026-12-22T22:45:23.456789+00:00  ";
const std::string NO_TIME(AT.size(), ' ');

TraceLine access(std::uint64_t sequence, std::optional<std::uint64_t> mono_ns = WHEN)
{
    return {Kind::access, sequence, "read  0x601 input data    0x00", mono_ns};
}

TraceLine transfer(std::uint64_t sequence, std::optional<std::uint64_t> mono_ns = WHEN)
{
    return {Kind::transfer, sequence, "relay transfer: 43 writes, relays on: 12", mono_ns};
}

TraceLine note(const std::string &text)
{
    return {Kind::note, 0, text};
}

// The wall clock in UTC for the test, the time zone put back after it.
class TraceListing : public ::testing::Test
{
  protected:
    test_support::TimeZone utc_{"UTC0"};

    static TraceColumns columns_booted()
    {
        TraceColumns columns;
        columns.wall_offset_ns = BOOTED;
        return columns;
    }
};

// Every number skipped is counted in a note, so the count of earlier
// accesses is always one less than the first number listed; a summary stands
// under its own number unless it follows the access that completed it.
TEST_F(TraceListing, SkippedNumbersAreCountedWhereTheyAre)
{
    TraceColumns columns = columns_booted();
    EXPECT_EQ(lay_out({transfer(1468265151), access(1468265206), access(1468265207),
                       transfer(1468265207), access(1468265300)},
                      columns),
              (std::vector<std::string>{
                  "(1468265150 earlier accesses no longer held)",
                  AT + "1468265151  = relay transfer: 43 writes, relays on: 12",
                  "(54 accesses no longer held)",
                  AT + "1468265206  read  0x601 input data    0x00",
                  AT + "1468265207  read  0x601 input data    0x00",
                  AT + "            = relay transfer: 43 writes, relays on: 12",
                  "(92 accesses no longer held)",
                  AT + "1468265300  read  0x601 input data    0x00",
              }));
    EXPECT_EQ(columns.last, 1468265300u);

    TraceColumns fresh = columns_booted();
    EXPECT_EQ(lay_out({access(1), access(2)}, fresh),
              (std::vector<std::string>{AT + "       1  read  0x601 input data    0x00",
                                        AT + "       2  read  0x601 input data    0x00"}));
}

// Times first, each line its own: the monotonic column grows with the
// longest and never narrows, the wall clock to the microsecond beside it;
// a line without a time keeps its number and text in their columns.
TEST_F(TraceListing, EachLineCarriesItsTimeInColumns)
{
    TraceColumns columns = columns_booted();
    columns.last = 6;
    EXPECT_EQ(lay_out({access(7, WHEN), access(8, std::nullopt), access(9, WHEN + 1999),
                       transfer(9, WHEN - 1000)},
                      columns),
              (std::vector<std::string>{
                  AT + "       7  read  0x601 input data    0x00",
                  NO_TIME + "       8  read  0x601 input data    0x00",
                  " 8123.456790  2026-12-22T22:45:23.456790+00:00         9  read  0x601 "
                  "input data    0x00",
                  " 8123.456788  2026-12-22T22:45:23.456788+00:00            = relay "
                  "transfer: 43 writes, relays on: 12",
              }));
    // Up a month: 2678400 s, two digits more.
    const std::uint64_t month = 2678400000000000;
    EXPECT_EQ(lay_out({access(10, month)}, columns),
              (std::vector<std::string>{"2678400.000000  2027-01-22T20:30:00.000000+00:00"
                                        "        10  read  0x601 input data    0x00"}));
    EXPECT_EQ(columns.time_width, 14);
    EXPECT_EQ(lay_out({access(11), access(12, std::nullopt), note("(a note)")}, columns),
              (std::vector<std::string>{"  " + AT + "      11  read  0x601 input data    0x00",
                                        "  " + NO_TIME + "      12  read  0x601 input data    0x00",
                                        "(a note)"}));
}

// The column is as wide as the largest number of a batch, at least 8, and
// never narrows again, so the text stays aligned as numbers grow.
TEST_F(TraceListing, NumberColumnOnlyWidens)
{
    TraceColumns columns = columns_booted();
    columns.last = 99999998;
    columns.skipped = "went by unseen";
    const auto first = lay_out({access(99999999), access(100000000)}, columns);
    EXPECT_EQ(first, (std::vector<std::string>{AT + " 99999999  read  0x601 input data    0x00",
                                               AT + "100000000  read  0x601 input data    0x00"}));
    EXPECT_EQ(columns.width, 9);
    const auto next = lay_out({access(100000003)}, columns);
    EXPECT_EQ(next, (std::vector<std::string>{"(2 accesses went by unseen)",
                                              AT + "100000003  read  0x601 input data    0x00"}));

    TraceColumns relays = columns_booted();
    relays.note_skips = false; // relay writes are numbered among all accesses
    EXPECT_EQ(
        lay_out({note("(3 earlier relay writes no longer held)"), transfer(500)}, relays),
        (std::vector<std::string>{"(3 earlier relay writes no longer held)",
                                  AT + "     500  = relay transfer: 43 writes, relays on: 12"}));
}

TEST_F(TraceListing, LastLinesCountsOnlyListedLines)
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
    TraceColumns columns = columns_booted();
    columns.last = 12;
    EXPECT_EQ(
        lay_out(last_lines(lines, 1), columns),
        (std::vector<std::string>{AT + "      13  = relay transfer: 43 writes, relays on: 12"}));
}

} // namespace
