// `tovrik-sim trace` and `status` on what the driver really sent the
// simulated board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/platform/board_claim.h"
#include "tests/support/run_tool.h"
#include <tovrik.h>

namespace
{

using test_support::lines_of;
using test_support::run_tool;

std::vector<std::string> summaries(const std::string &trace)
{
    std::vector<std::string> found;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("= relay transfer") != std::string::npos) {
            found.push_back(line.substr(line.find("relay transfer")));
        }
    }
    return found;
}

// The driver of this process on the test's own board; unmapped at the end so
// that no later test in the process reuses it.
class DriverOnBoard : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    std::string state = dir.file("board.state");

    void SetUp() override
    {
        ASSERT_EQ(run_tool(state, {"reset"}).status, 0);
        setenv("TOVRIK_SIM_STATE", state.c_str(), 1);
    }
    void TearDown() override
    {
        board_release();
        unsetenv("TOVRIK_SIM_STATE");
    }
};

TEST_F(DriverOnBoard, TraceSummarisesEveryRelayTransfer)
{
    io_init(0);
    relay_set(12);
    (void)digital_in(5);
    (void)analog_in(10);
    relay_set(19);
    relay_clear(12);

    const auto trace = run_tool(state, {"trace"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_EQ(summaries(trace.out),
              (std::vector<std::string>{"relay transfer: 43 writes, relays on: 12",
                                        "relay transfer: 43 writes, relays on: 12 19",
                                        "relay transfer: 43 writes, relays on: 19"}))
        << trace.out;
    EXPECT_NE(trace.out.find("write 0x600 input select  0x01"), std::string::npos) << trace.out;
    EXPECT_NE(trace.out.find("write 0x606 control"), std::string::npos) << trace.out;

    // One line a transfer, under the number of its last write; the writes
    // themselves only with -v.
    const auto relays = run_tool(state, {"trace", "--relays"});
    EXPECT_EQ(summaries(relays.out), summaries(trace.out));
    EXPECT_EQ(lines_of(relays.out).size(), 3u) << relays.out;
    const auto verbose = run_tool(state, {"trace", "--relays", "-v"});
    EXPECT_EQ(verbose.out.find("0x600"), std::string::npos);
    EXPECT_EQ(summaries(verbose.out), summaries(trace.out));
    EXPECT_EQ(lines_of(verbose.out).size(), 3u * 44) << verbose.out;

    // -n: the last lines of the same listing.
    const auto last = run_tool(state, {"trace", "-n", "4"});
    const std::vector<std::string> all = lines_of(trace.out);
    EXPECT_EQ(lines_of(last.out), std::vector<std::string>(all.end() - 4, all.end()));
    EXPECT_EQ(lines_of(run_tool(state, {"trace", "--relays", "-n", "1"}).out),
              std::vector<std::string>{lines_of(relays.out).back()});
    EXPECT_EQ(run_tool(state, {"trace", "-n", "0"}).out, "");

    const auto status = run_tool(state, {"status"});
    EXPECT_NE(status.out.find("relays      19..0  10000000000000000000  latched on: 19"),
              std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("shadow on: 19"), std::string::npos) << status.out;
}

TEST_F(DriverOnBoard, TransfersOlderThanTheListedAccessesAreStillSummarised)
{
    relay_set(3);
    for (int pass = 0; pass < 500; ++pass) {
        (void)analog_in(1); // more accesses than the ring of all accesses holds
    }
    relay_set(4);
    const std::vector<std::string> both{"relay transfer: 43 writes, relays on: 3",
                                        "relay transfer: 43 writes, relays on: 3 4"};

    const auto trace = run_tool(state, {"trace"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_EQ(summaries(trace.out), both) << trace.out;
    // The first transfer's writes are gone from the listing: its summary
    // comes first, under the number of its last write.  The count of earlier
    // accesses is one less than that number, and the accesses between it and
    // the oldest one held are counted where they are missing.
    const std::vector<std::string> lines = lines_of(trace.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[1].ends_with("  = relay transfer: 43 writes, relays on: 3")) << lines[1];
    const unsigned long long first = std::stoull(lines[1]);
    EXPECT_EQ(lines[0], "(" + std::to_string(first - 1) + " earlier accesses no longer held)");
    ASSERT_TRUE(lines[2].starts_with("(") && lines[2].ends_with(" accesses no longer held)"))
        << lines[2];
    const unsigned long long skipped = std::stoull(lines[2].substr(1));
    EXPECT_EQ(std::stoull(lines[3]), first + skipped + 1) << lines[3];

    const auto relays = run_tool(state, {"trace", "--relays"});
    ASSERT_EQ(relays.status, 0) << relays.err;
    EXPECT_EQ(relays.out.find("no longer held"), std::string::npos) << relays.out;
    EXPECT_EQ(summaries(relays.out), both) << relays.out;
}

TEST_F(DriverOnBoard, RelayTraceSaysWhenItHasDroppedRelayWrites)
{
    // 100 transfers of 43 writes: 4300, more than the relay ring's 4096.
    for (int command = 0; command < 50; ++command) {
        relay_set(7);
        relay_clear(7);
    }
    const auto trace = run_tool(state, {"trace", "--relays"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_NE(trace.out.find("(204 earlier relay writes no longer held)"), std::string::npos)
        << trace.out.substr(0, 200);
    const auto found = summaries(trace.out);
    ASSERT_EQ(found.size(), 96u);
    // 204 = 4 whole transfers and 32 writes of the fifth, whose tail shifts
    // in relays 3..0 only: what the latch took for 4..19 is not known.
    EXPECT_EQ(found.front(), "relay transfer: 11 writes (start not in the trace), relays on: "
                             "none (relays 4..19 not in the trace)");
    EXPECT_EQ(found[1], "relay transfer: 43 writes, relays on: none");
    EXPECT_EQ(found.back(), "relay transfer: 43 writes, relays on: none");
}

} // namespace
