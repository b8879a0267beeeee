// Platform operations on the simulated board: the state file's mapping and
// the hold on it, taken on first use when the program did not claim the
// board before.
#include "driver/platform/simulated/simulated_board.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "os/message_text.h"
#include "sim/board_model.h"
#include "sim/state_file.h"
#include "sim/state_file_watch.h"

namespace
{

// This process's view of the board: the one place that owns the mapping.
StateFile board = STATE_FILE_CLOSED;
char board_path[STATE_FILE_PATH_SIZE];
// Why the board could not be mapped, as read and as shown (escaped).
char failure[STATE_FILE_MESSAGE_SIZE];
char failure_shown[4 * STATE_FILE_MESSAGE_SIZE];

// The board once mapped and watched (see state_file_watch.h): the accesses'
// fast path.  Every CHECK_EVERY_ACCESSES accesses the slow path looks whether
// the file was cut short (the mapping then reads zeros, the identity too),
// and every CHECK_EVERY_MS whether it is still the file at its path; a pass
// of the console makes 185 accesses, so the cost of a pass is a counter and
// about one look at the clock, and a lost board is noticed well within a
// second.
constexpr unsigned CHECK_EVERY_ACCESSES = 256;
constexpr long CHECK_EVERY_MS = 250;
SimState *live = nullptr;
unsigned accesses_to_check = 0;
timespec last_check{};

// Why the board was lost, printed at exit: after the console's own exit
// handler has put the terminal back, since this one is registered first.
char lost_shown[4 * STATE_FILE_MESSAGE_SIZE];
bool exit_report_registered = false;

void report_lost_board(void)
{
    if (lost_shown[0] != '\0') {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, lost_shown);
    }
}

long ms_since(const timespec &then)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1000000L;
}

[[noreturn]] void end_lost_board(void)
{
    message_escape(failure, lost_shown, sizeof lost_shown);
    std::exit(1);
}

// Maps the board and takes the hold; the mapping is open exactly while the
// hold is ours.
int claim(char *message, std::size_t msize)
{
    if (board.state != nullptr) {
        return 0;
    }
    if (!exit_report_registered) {
        exit_report_registered = std::atexit(report_lost_board) == 0;
    }
    int result = state_file_env_path(board_path, sizeof board_path, message, msize);
    if (result == 0) {
        result = state_file_open(board_path, true, &board, message, msize);
    }
    if (result == 0) {
        result = state_file_hold(&board, board_path, message, msize);
        if (result != 0) {
            state_file_close(&board);
        }
    }
    return result;
}

// The first access, and every CHECK_EVERY_ACCESSES-th after it.
SimState *state_checked()
{
    if (board.state == nullptr) {
        if (claim(failure, sizeof failure) != 0) {
            message_escape(failure, failure_shown, sizeof failure_shown);
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure_shown);
            std::exit(1);
        }
    }
    if (live == nullptr) {
        state_file_watch_faults(&board);
        live = board.state;
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &last_check);
    }
    accesses_to_check = CHECK_EVERY_ACCESSES;
    if (sim_load(live->magic) != SIM_STATE_MAGIC || ms_since(last_check) >= CHECK_EVERY_MS) {
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &last_check);
        if (state_file_check(&board, board_path, failure, sizeof failure) != 0) {
            end_lost_board();
        }
    }
    return live;
}

SimState *state()
{
    if (live != nullptr && --accesses_to_check != 0) {
        return live;
    }
    return state_checked();
}

} // namespace

std::uint8_t port_in8(std::uint16_t port)
{
    return model_port_in8(state(), port);
}

void port_out8(std::uint16_t port, std::uint8_t value)
{
    model_port_out8(state(), port, value);
}

std::uint16_t port_in16(std::uint16_t port)
{
    return model_port_in16(state(), port);
}

std::uint8_t bda_read8(std::uint16_t offset)
{
    return model_bda_read8(state(), offset);
}

std::uint16_t bda_read16(std::uint16_t offset)
{
    return model_bda_read16(state(), offset);
}

void bda_write8(std::uint16_t offset, std::uint8_t value)
{
    model_bda_write8(state(), offset, value);
}

void bda_write16(std::uint16_t offset, std::uint16_t value)
{
    model_bda_write16(state(), offset, value);
}

int board_claim(char *message, std::size_t size)
{
    return claim(message, size);
}

void board_release(void)
{
    live = nullptr;
    state_file_release_hold(&board);
    state_file_close(&board);
}
