// Many processes on one simulated board: nothing refused, no relay lost, no
// read given another's conversion, no kill leaving the board locked.
#include <gtest/gtest.h>

#include <unistd.h>

#include "share/stress_runs.h"
#include "support/temp_dir.h"

namespace
{

class SharingStress : public ::testing::Test
{
  protected:
    // A hang (a board left locked) fails the test instead of the suite.
    void SetUp() override { alarm(100); }
    void TearDown() override { alarm(0); }
    test_support::TempDir dir;
};

// Three seconds here; bench/board_stress runs the full ten.
TEST_F(SharingStress, EightProgramsSwitchingRelaysLoseNoUpdateAndSendWholeTransfers)
{
    const sharing_stress::Outcome run = sharing_stress::switch_distinct_relays(dir.file(), 8, 3.0);
    EXPECT_TRUE(run.ok) << run.said;
    RecordProperty("done", run.said);
}

TEST_F(SharingStress, TwoReadersEachGetTheirOwnChannelWhileRelaysSwitch)
{
    const sharing_stress::Outcome run = sharing_stress::read_two_channels(dir.file(), 10000);
    EXPECT_TRUE(run.ok) << run.said;
}

// 150 kills here; bench/board_stress makes 1,000.
TEST_F(SharingStress, ProgramsKilledInTheMiddleOfOperationsNeverLeaveTheBoardLocked)
{
    const sharing_stress::Outcome run = sharing_stress::kill_in_operations(dir.file(), 150);
    EXPECT_TRUE(run.ok) << run.said;
    RecordProperty("done", run.said);
    std::printf("%s\n", run.said.c_str());
}

// Ctrl-Z for a program that never asked for it: the stop waits for the
// operation's end.
TEST_F(SharingStress, ProgramsStoppedInTheMiddleOfOperationsNeverLeaveTheBoardLocked)
{
    const sharing_stress::Outcome run = sharing_stress::stop_in_operations(dir.file(), 200);
    EXPECT_TRUE(run.ok) << run.said;
}

} // namespace
