// The driver on the simulated board, with the board set and read through the
// control library as a tool would while a program runs.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "board/board_facts.h"
#include "driver/platform/board_claim.h"
#include "sim/sim_control.h"
#include "support/temp_dir.h"
#include <tovrik.h>

namespace
{

// Runs the driver's own calls against a simulated board and watches the effect through tool, a
// separate opening of the same state file. The driver finds its board through TOVRIK_SIM_STATE on
// its first access and keeps that mapping for the whole process, so the variable must be set and
// any earlier mapping released before a test touches the board. Inputs, counts and faults go in
// through tool and come out of the driver; relay commands go the other way, into the latch and the
// shadow that a snapshot shows.
class SimulatedDriver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("TOVRIK_SIM_STATE", dir.file().c_str(), 1);
        board_release(); // the next access maps this test's own board
        const sim::SimStatus opened = tool.open(dir.file(), sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
    }
    // Runs before the members are destroyed, so the driver lets go of the file while its directory
    // still exists.
    void TearDown() override { board_release(); }

    test_support::TempDir dir;
    sim::SimBoard tool;
};

TEST_F(SimulatedDriver, RelayCommandsLatchExactlyTheShadowsRelays)
{
    relay_set(12);
    sim::Snapshot view = tool.snapshot();
    EXPECT_EQ(view.relay_outputs, 1u << 12);
    EXPECT_EQ(view.relay_shadow_lo, 1u << 12);
    EXPECT_EQ(view.relay_shift_busy, 0);

    // Relays 16 to 19 are in the shadow's high byte: relay 19 is bit 3 there (0x08) but bit 19 in
    // the latch. Clearing 12 must leave 19 and 0 on.
    relay_set(19);
    relay_set(0);
    relay_clear(12);
    view = tool.snapshot();
    EXPECT_EQ(view.relay_outputs, (1u << 19) | 1u);
    EXPECT_EQ(view.relay_shadow_lo, 1u);
    EXPECT_EQ(view.relay_shadow_hi, 0x08);
}

TEST_F(SimulatedDriver, ShadowOutlivesTheProgramsMapping)
{
    relay_set(3);
    board_release(); // as at the end of a run

    // Opened only after the driver has let go, so what it shows comes from the state file and not
    // from anything the driver remembers.
    sim::SimBoard later;
    ASSERT_TRUE(later.open(dir.file(), sim::OpenMode::existing).ok());
    EXPECT_EQ(later.snapshot().relay_shadow_lo, 1u << 3);

    relay_set(16); // a later run sends the earlier relay along with its own
    EXPECT_EQ(later.snapshot().relay_outputs, (1u << 3) | (1u << 16));
}

TEST_F(SimulatedDriver, InputsReadWhatTheToolSet)
{
    const std::uint32_t pattern = 0xA5C3'0F91u;
    tool.set_inputs(pattern);
    for (std::uint16_t input = 0; input < DIGITAL_INPUTS; ++input) {
        // Bit n of the pattern is input n: the low byte 0x91 makes inputs 0, 4 and 7 read 1 and
        // the rest of the first eight read 0.
        EXPECT_EQ(digital_in(input), (pattern >> input) & 1u) << "input " << input;
    }

    // All counts differ and all are set before the first read, so a mixed-up channel shows. 0xFF9C
    // and 0x8100 share their top bit with the busy word 0x8000 and must still be taken as finished
    // counts.
    const std::uint16_t counts[ANALOG_CHANNELS] = {0,      1,    819,  4095, 0x7FFF, 0xFF9C,
                                                   0x8100, 1638, 2457, 3276, 2048};
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        ASSERT_TRUE(tool.set_count(channel, counts[channel]).ok());
    }
    for (std::uint16_t channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        EXPECT_EQ(analog_in(channel), counts[channel]) << "channel " << channel;
    }
}

TEST_F(SimulatedDriver, BoardSetupSetsTheControlRegister)
{
    struct Case {
        std::uint8_t before, after;
    } const cases[] = {{0x00, 0x4D}, {0x30, 0x7D}, {0xFF, 0x7D}};
    // Setup keeps bits 4 and 5 (0x30) and forces the others to 0x4D: 0xFF keeps 0x30 and becomes
    // 0x30 + 0x4D = 0x7D, while 0x00 has nothing to keep.
    for (const Case &c : cases) {
        tool.state()->control = c.before;
        io_init(0);
        EXPECT_EQ(tool.snapshot().control, c.after) << std::hex << int{c.before};
    }
}

TEST_F(SimulatedDriver, FaultsNeverHangTheDriver)
{
    tool.set_count(3, 100);
    // With the converter stuck, the driver's wait has to end by itself: setup still returns its
    // argument, and a read gives back the busy word.
    tool.set_fault(sim::Fault::adc_stuck);
    EXPECT_EQ(io_init(7), 7);
    EXPECT_EQ(analog_in(3), 0x8000) << "a stuck converter still reads busy at the end";

    // Ports with no board behind them read as all ones, so an input is 1 and a count 0xFFFF.
    tool.set_fault(sim::Fault::no_board);
    EXPECT_EQ(digital_in(0), 1);
    EXPECT_EQ(analog_in(3), 0xFFFF);
    relay_set(5);
    const sim::Snapshot view = tool.snapshot();
    EXPECT_EQ(view.relay_outputs, 0u) << "nothing latches without a board";
    EXPECT_EQ(view.relay_shadow_lo, 1u << 5) << "the shadow is the machine's, not the board's";

    // The count set before the faults is still there: a fault hides the board's values and does
    // not erase them.
    tool.set_fault(sim::Fault::none);
    EXPECT_EQ(analog_in(3), 100);
}

// A second program claims the board while the first has it: both are
// listed as users, both switch relays, and neither loses the other's.
TEST_F(SimulatedDriver, SecondProgramSharesTheBoardWithTheFirst)
{
    char message[512] = "";
    ASSERT_EQ(board_claim(message, sizeof message), 0) << message;
    relay_set(4);
    ASSERT_EQ(tool.snapshot().users.size(), 1u);
    EXPECT_EQ(tool.snapshot().users[0].pid, ::getpid());

    // done tells the parent that the child has claimed the board and switched its relay; go keeps
    // the child alive until the parent has looked, since a process that has ended is no longer
    // listed.
    int go[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A program of its own: the parent's mapping is given up first.
        board_release();
        char why[512] = "";
        const int code = board_claim(why, sizeof why);
        relay_set(3);
        char byte = code == 0 ? 'y' : 'n';
        // Waits here for the parent's go. Exit code 3 means a pipe failed, 4 that the claim was
        // refused.
        if (::write(done[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) {
            ::_exit(3);
        }
        ::_exit(code == 0 ? 0 : 4);
    }
    char answer = 0;
    ASSERT_EQ(::read(done[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "the second claim was refused";
    const sim::Snapshot both = tool.snapshot();
    // The child released the mapping it inherited before claiming, and that must not have removed
    // the parent's own entry.
    ASSERT_EQ(both.users.size(), 2u);
    EXPECT_EQ(both.users[0].pid, ::getpid());
    EXPECT_EQ(both.users[1].pid, child);
    relay_set(5);
    // The parent last switched a relay before the child set 3, so 3 survives here only if each
    // command starts from the shared shadow and not from a private copy.
    EXPECT_EQ(tovrik_relays(), (1u << 3) | (1u << 4) | (1u << 5));
    EXPECT_EQ(tool.snapshot().relay_outputs, (1u << 3) | (1u << 4) | (1u << 5));

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child left by _exit without releasing the board, so its entry disappears because its
    // process has ended.
    ASSERT_EQ(tool.snapshot().users.size(), 1u) << "the child's entry went with it";
    board_release();
    EXPECT_TRUE(tool.snapshot().users.empty());
    for (int fd : {go[0], go[1], done[0], done[1]}) {
        ::close(fd);
    }
}

TEST_F(SimulatedDriver, ProgramWithoutABoardStopsWithOneLine)
{
    // The statement runs in a child process, so the changed variable does not reach this one.
    // SetUp left the board unmapped, so digital_in is the access that tries to map it. The pattern
    // allows a single newline, at the very end.
    EXPECT_EXIT(
        {
            ::setenv("TOVRIK_SIM_STATE", (dir.path() + "/no/such/dir/board.state").c_str(), 1);
            digital_in(0);
        },
        ::testing::ExitedWithCode(1),
        "^[^\n]*: simulated board state file [^\n]*/no/such/dir/board.state: [^\n]*\n$");
}

TEST_F(SimulatedDriver, ClaimReportsABoardThatCannotBeMapped)
{
    const std::string foreign = dir.file("foreign.state");
    {
        std::ofstream(foreign) << "short";
    }
    ::setenv("TOVRIK_SIM_STATE", foreign.c_str(), 1);
    board_release();
    char message[512] = "";
    // An explicit claim hands the error back to the caller, whereas a plain access, as in the test
    // before, ends the program.
    EXPECT_EQ(board_claim(message, sizeof message), EINVAL);
    EXPECT_NE(std::string(message).find("wrong size"), std::string::npos) << message;
}

} // namespace
