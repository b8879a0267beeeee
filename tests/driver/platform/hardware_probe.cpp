// The contract tests' view of the real board's platform, run under
// tovrik-sim run: its ports are the simulated board's (their trace, their
// registers set as a tool sets them), its BIOS data area the simulated
// board's own, which run links into the folder it gives the program
// (TOVRIK_BOARD_DIR) as its relay state.
#include "driver/platform/platform_probe.h"
#include "driver/platform/sim_board_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "board/board_facts.h"
#include "driver/platform/board_claim.h"
#include "driver/platform/hardware/bda_file.h"
#include "sim/sim_control.h"

namespace probe
{
namespace
{

// Traced, with a seccomp filter, and given the folder: this program's port
// instructions land on the simulated board, never on a real one.
bool under_trap()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    bool traced = false, filtered = false;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        int value = 0;
        if (std::sscanf(line, "TracerPid: %d", &value) == 1) {
            traced = value != 0;
        }
        if (std::sscanf(line, "Seccomp: %d", &value) == 1) {
            filtered = value == 2;
        }
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return traced && filtered && std::getenv("TOVRIK_BOARD_DIR") != nullptr;
}

struct TrappedBoard : testing::Environment {
    void SetUp() override
    {
        const char *state = std::getenv("TOVRIK_SIM_STATE");
        const sim::SimStatus opened =
            tool.open(state != nullptr ? state : "", sim::OpenMode::existing);
        ASSERT_TRUE(opened.ok()) << opened.message;
        relay_state = std::string(std::getenv("TOVRIK_BOARD_DIR")) + "/relay-state";
    }
    void TearDown() override
    {
        board_release();
        tool = sim::SimBoard{};
    }

    sim::SimBoard tool;
    std::string relay_state;
    std::uint64_t first_access = 1;
};

TrappedBoard *trapped_board()
{
    // Before any test can reach a port: only ever under the trap.
    if (!under_trap()) {
        std::fprintf(stderr, "platform_contract_hardware_tests: run only under tovrik-sim run "
                             "(it would drive a real board's ports)\n");
        std::_Exit(1);
    }
    return static_cast<TrappedBoard *>(testing::AddGlobalTestEnvironment(new TrappedBoard));
}

TrappedBoard *const board = trapped_board();

// Writes the relay state's BIOS data area as another program using the
// driver would: in the simulated board's state file that run linked in.
void write_relay_state(std::size_t offset, const void *bytes, std::size_t count)
{
    const int fd = ::open(board->relay_state.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0) << board->relay_state << ": " << std::strerror(errno);
    EXPECT_EQ(::pwrite(fd, bytes, count, static_cast<off_t>(SIM_FILE_RELAY_STATE_OFFSET + offset)),
              static_cast<ssize_t>(count));
    ::close(fd);
}

} // namespace

void fresh_board()
{
    board->tool.reset();
    const std::uint8_t zeros[BDA_SIZE] = {};
    write_relay_state(0, zeros, sizeof zeros);
    board->first_access = next_access(board->tool);
}

std::vector<PortAccess> port_accesses()
{
    return traced_since(board->tool, board->first_access);
}

void control_answers(std::uint8_t value)
{
    set_control(board->tool, value);
}

void converter_answers(std::uint16_t word)
{
    set_finished_conversion(board->tool, word);
}

void pull_board()
{
    board->tool.set_fault(sim::Fault::no_board);
}

void bda_written_elsewhere(std::uint16_t offset, std::uint8_t value)
{
    write_relay_state(offset, &value, 1);
}

void reopen()
{
    board_release();
}

} // namespace probe
