// Platform operations on the simulated board: the state file's mapping and
// the hold on it, taken on first use when the program did not claim the
// board before.
#include "driver/platform/simulated/simulated_board.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "os/message_text.h"
#include "sim/board_model.h"
#include "sim/state_file.h"

namespace {

// This process's view of the board: the one place that owns the mapping.
StateFile board = STATE_FILE_CLOSED;
char board_path[STATE_FILE_PATH_SIZE];
// Why the board could not be mapped, as read and as shown (escaped).
char failure[STATE_FILE_MESSAGE_SIZE];
char failure_shown[4 * STATE_FILE_MESSAGE_SIZE];

// Maps the board and takes the hold; the mapping is open exactly while the
// hold is ours.
int claim(char *message, std::size_t msize)
{
    if (board.state != nullptr) {
        return 0;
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

SimState *state()
{
    if (board.state == nullptr) {
        if (claim(failure, sizeof failure) != 0) {
            message_escape(failure, failure_shown, sizeof failure_shown);
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure_shown);
            std::exit(1);
        }
    }
    return board.state;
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
    state_file_release_hold(&board);
    state_file_close(&board);
}
