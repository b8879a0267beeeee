// `tovrik-sim trace` and `status` on what the driver really sent the
// simulated board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board_claim.h"
#include "run_tool.h"
#include "tovrik.h"

namespace
{

using tooltest::run_tool;

// Drives the simulated board through the driver inside the test process, then runs the tool as a
// separate program on the same state file and checks its text. The fixture resets the board and
// points the environment at it before a test makes its first driver call. Relay transfers are
// compared through their summary lines, pulled out of the trace in order.
std::vector<std::string> summaries(const std::string &trace)
{
    std::vector<std::string> found;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("= relay transfer") != std::string::npos) {
            // Cutting at the words drops whatever stands before them on the line, such as the
            // time, so that the rest can be compared exactly.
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
    tooltest::TempDir dir;
    std::string state = dir.file("board.state");

    void SetUp() override
    {
        ASSERT_EQ(run_tool(state, {"reset"}).status, 0);
        setenv("TOVRIK_SIM_STATE", state.c_str(), 1);
    }
    void TearDown() override
    {
        // Released before the variable goes, so that the driver lets go of this board while the
        // temporary directory still exists.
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
    // A summary names the relays on after the transfer, not the one switched: setting 12, setting
    // 19 and clearing 12 give 12, then 12 19, then 19. Neither io_init nor the two reads add a
    // summary.
    EXPECT_EQ(summaries(trace.out),
              (std::vector<std::string>{"relay transfer: 43 writes, relays on: 12",
                                        "relay transfer: 43 writes, relays on: 12 19",
                                        "relay transfer: 43 writes, relays on: 19"}))
        << trace.out;
    EXPECT_NE(trace.out.find("write 0x600 input select  0x01"), std::string::npos) << trace.out;
    EXPECT_NE(trace.out.find("write 0x606 control"), std::string::npos) << trace.out;

    const auto relays = run_tool(state, {"trace", "--relays"});
    // The filter must hide the input select writes yet keep the same summaries as the full trace.
    EXPECT_EQ(relays.out.find("0x600"), std::string::npos);
    EXPECT_EQ(summaries(relays.out), summaries(trace.out));

    const auto status = run_tool(state, {"status"});
    // The bits run from relay 19 down to 0, so relay 19 alone is a 1 followed by 19 zeros.
    EXPECT_NE(status.out.find("relays      19..0  10000000000000000000  latched on: 19"),
              std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("shadow on: 19"), std::string::npos) << status.out;
}

TEST_F(DriverOnBoard, TraceSaysWhenTheRingHasDroppedAccesses)
{
    relay_set(3);
    for (int pass = 0; pass < 500; ++pass) {
        (void)analog_in(1); // more accesses than the ring holds
    }
    relay_set(4);
    const auto trace = run_tool(state, {"trace", "--relays"});
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_NE(trace.out.find("earlier accesses no longer held"), std::string::npos);
    // The transfer that set relay 3 has been pushed out by the reads, so one summary remains. It
    // still lists 3, because relay 3 stayed on when 4 was set.
    EXPECT_EQ(summaries(trace.out),
              std::vector<std::string>{"relay transfer: 43 writes, relays on: 3 4"})
        << trace.out;
}

} // namespace
