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
#include "tests/support/temp_state.h"
#include <tovrik.h>

namespace
{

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
    void TearDown() override { board_release(); }

    TempStateDir dir;
    sim::SimBoard tool;
};

TEST_F(SimulatedDriver, RelayCommandsLatchExactlyTheShadowsRelays)
{
    relay_set(12);
    sim::Snapshot view = tool.snapshot();
    EXPECT_EQ(view.relay_outputs, 1u << 12);
    EXPECT_EQ(view.relay_shadow_lo, 1u << 12);
    EXPECT_EQ(view.relay_shift_busy, 0);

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
        EXPECT_EQ(digital_in(input), (pattern >> input) & 1u) << "input " << input;
    }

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
    for (const Case &c : cases) {
        tool.state()->control = c.before;
        io_init(0);
        EXPECT_EQ(tool.snapshot().control, c.after) << std::hex << int{c.before};
    }
}

TEST_F(SimulatedDriver, FaultsNeverHangTheDriver)
{
    tool.set_count(3, 100);
    tool.set_fault(sim::Fault::adc_stuck);
    EXPECT_EQ(io_init(7), 7);
    EXPECT_EQ(analog_in(3), 0x8000) << "a stuck converter still reads busy at the end";

    tool.set_fault(sim::Fault::no_board);
    EXPECT_EQ(digital_in(0), 1);
    EXPECT_EQ(analog_in(3), 0xFFFF);
    relay_set(5);
    const sim::Snapshot view = tool.snapshot();
    EXPECT_EQ(view.relay_outputs, 0u) << "nothing latches without a board";
    EXPECT_EQ(view.relay_shadow_lo, 1u << 5) << "the shadow is the machine's, not the board's";

    tool.set_fault(sim::Fault::none);
    EXPECT_EQ(analog_in(3), 100);
}

// Claims the board in a second process when told to, twice, and reports the
// results over a pipe.
TEST_F(SimulatedDriver, SecondConsoleIsRefusedWhileTheFirstRuns)
{
    int go[2];
    int results[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int round = 0; round < 2; ++round) {
            char signal = 0;
            if (::read(go[0], &signal, 1) != 1) {
                ::_exit(3);
            }
            char message[512] = "";
            const int code = board_claim(message, sizeof message);
            if (::write(results[1], &code, sizeof code) != sizeof code ||
                ::write(results[1], message, sizeof message) != sizeof message) {
                ::_exit(4);
            }
            board_release();
        }
        ::_exit(0);
    }
    auto ask_child = [&](int *code, std::string *message) {
        char buffer[512];
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ASSERT_EQ(::read(results[0], code, sizeof *code), static_cast<ssize_t>(sizeof *code));
        ASSERT_EQ(::read(results[0], buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
        *message = buffer;
    };

    char message[512] = "";
    ASSERT_EQ(board_claim(message, sizeof message), 0) << message;
    EXPECT_EQ(tool.snapshot().console_pid, ::getpid());

    int code = 0;
    std::string refused;
    ask_child(&code, &refused);
    EXPECT_EQ(code, EBUSY);
    EXPECT_EQ(refused.find("the simulated board is held by process " + std::to_string(::getpid())),
              0u)
        << refused;
    EXPECT_NE(refused.find(dir.file()), std::string::npos) << refused;

    board_release();
    EXPECT_EQ(tool.snapshot().console_pid, 0);
    std::string accepted;
    ask_child(&code, &accepted);
    EXPECT_EQ(code, 0) << accepted;

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {go[0], go[1], results[0], results[1]}) {
        ::close(fd);
    }
}

TEST_F(SimulatedDriver, ProgramWithoutABoardStopsWithOneLine)
{
    EXPECT_EXIT(
        {
            ::setenv("TOVRIK_SIM_STATE", (dir.dir() + "/no/such/dir/board.state").c_str(), 1);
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
    EXPECT_EQ(board_claim(message, sizeof message), EINVAL);
    EXPECT_NE(std::string(message).find("wrong size"), std::string::npos) << message;
}

} // namespace
