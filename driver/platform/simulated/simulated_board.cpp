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
// Why the board could not be mapped or was lost, as read and as shown
// (escaped).
char failure[STATE_FILE_MESSAGE_SIZE];
char failure_shown[4 * STATE_FILE_MESSAGE_SIZE];

// The board once mapped and watched (see state_file_watch.h): the accesses'
// fast path.  Every CHECK_EVERY_ACCESSES accesses the slow path looks whether
// the file was cut short or written over (the mapping then reads zeros or
// another header) and, every CHECK_EVERY_MS, whether it is still the file at
// its path; a pass of the console makes 185 accesses, so the cost of a pass
// is a counter and about one look at the clock, and a lost board is noticed
// well within a second.
constexpr unsigned CHECK_EVERY_ACCESSES = 256;
constexpr long CHECK_EVERY_MS = 250;
SimState *live = nullptr;
unsigned accesses_to_check = 0;
timespec last_check{};

// A program that claimed the board (board_claim: the console, tovrik_open)
// is told of a lost board through board_lost and ends as it chooses; one
// that left the claim to its first access never asked, and is ended here.
bool claimed_on_purpose = false;
// The board lost under this process: why, kept until the next claim, and
// what answers in its place: a board in power-on state with nothing in the
// slot, private to this process.
bool lost = false;
char lost_reason[STATE_FILE_MESSAGE_SIZE];
SimState absent;

long ms_since(const timespec &then)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1000000L;
}

[[noreturn]] void end_with(const char *reason)
{
    message_escape(reason, failure_shown, sizeof failure_shown);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure_shown);
    std::exit(1);
}

// The one place a lost board is handled: recorded and answered by the empty
// slot from now on, or, for a program that never claimed it, the end.
void lose_board(const char *reason)
{
    if (!claimed_on_purpose) {
        end_with(reason);
    }
    std::snprintf(lost_reason, sizeof lost_reason, "%s", reason);
    lost = true;
    model_format(&absent);
    sim_store(absent.fault, static_cast<std::uint32_t>(SIM_FAULT_NO_BOARD));
    live = &absent;
}

// Looks at the mapped board: its magic always (a load), the whole header
// and the file at its path when the magic is wrong or CHECK_EVERY_MS went by
// since the last look.
void look_at_board()
{
    if (lost || live == nullptr) {
        return;
    }
    if (sim_load(live->magic) == SIM_STATE_MAGIC && ms_since(last_check) < CHECK_EVERY_MS) {
        return;
    }
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &last_check);
    if (state_file_check(&board, board_path, failure, sizeof failure) != 0) {
        lose_board(failure);
    }
}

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
    if (result == 0) {
        lost = false;
        // From now on an access past the end of a cut file reads zeros.
        state_file_watch_faults(&board);
        live = board.state;
        accesses_to_check = CHECK_EVERY_ACCESSES;
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &last_check);
    }
    return result;
}

// The first access, and every CHECK_EVERY_ACCESSES-th after it.
SimState *state_checked()
{
    if (board.state == nullptr && claim(failure, sizeof failure) != 0) {
        end_with(failure);
    }
    accesses_to_check = CHECK_EVERY_ACCESSES;
    look_at_board();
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
    if (lost && board.state != nullptr) {
        // Still held, but no board: told as the claim's reason.
        std::snprintf(message, size, "%s", lost_reason);
        return ESTALE;
    }
    const int result = claim(message, size);
    claimed_on_purpose = claimed_on_purpose || result == 0;
    return result;
}

void board_release(void)
{
    live = nullptr;
    claimed_on_purpose = false;
    state_file_release_hold(&board);
    state_file_close(&board);
}

int board_lost(char *message, std::size_t size)
{
    look_at_board();
    if (!lost) {
        return 0;
    }
    if (message != nullptr && size > 0) {
        std::snprintf(message, size, "%s", lost_reason);
    }
    return ESTALE;
}
