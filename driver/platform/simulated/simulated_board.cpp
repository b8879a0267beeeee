// Platform operations on the simulated board: the state file's mapping,
// made on first use when the program did not claim the board before, and the
// board-wide lock and user table in it.
#include "simulated_board.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include <tovrik.h>

#include "driver/platform/board_sharing.h"
#include "os/message_text.h"
#include "os/operation_guard.h"
#include "share/board_share.h"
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
// fast path.  Every CHECK_EVERY_OPERATIONS driver operations (counted where
// each takes the board lock) the slow path looks whether the file was cut
// short or written over (the mapping then reads zeros or another header)
// and, every CHECK_EVERY_MS, whether it is still the file at its path; a pass
// of the console makes 43 operations (185 accesses), so the cost of a pass is
// a counter and about one look at the clock, and a lost board is noticed well
// within a second.  The accesses themselves only load the mapping.
constexpr unsigned CHECK_EVERY_OPERATIONS = 64;
constexpr long CHECK_EVERY_MS = 250;
SimState *live = nullptr;
unsigned operations_to_check = 0;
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

// Enters this program in the board's user table, under the name the kernel
// knows it by.  A full table leaves it unlisted, never refused.
void join_users(SimState *state)
{
    char name[BOARD_USER_NAME_SIZE];
    if (!process_name(getpid(), name, sizeof name)) {
        std::snprintf(name, sizeof name, "%s", program_invocation_short_name);
    }
    board_share_join(&state->sharing, process_self(), name);
}

// Maps the board and enters this program among its users; the mapping is
// open exactly while the entry is ours.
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
        // A stop (Ctrl-Z) inside an operation waits for its end, in a
        // program that left SIGTSTP to its default too.
        operation_stop_install();
        board_share_file(&board.state->sharing, board.fd,
                         static_cast<long>(offsetof(SimState, sharing)));
        join_users(board.state);
        lost = false;
        // From now on an access past the end of a cut file reads zeros.
        state_file_watch_faults(&board);
        live = board.state;
        operations_to_check = CHECK_EVERY_OPERATIONS;
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &last_check);
    }
    return result;
}

// The first access, and every CHECK_EVERY_OPERATIONS-th operation after it.
SimState *state_checked()
{
    if (board.state == nullptr && claim(failure, sizeof failure) != 0) {
        end_with(failure);
    }
    operations_to_check = CHECK_EVERY_OPERATIONS;
    look_at_board();
    return live;
}

// The mapping for one access.
SimState *mapped()
{
    return live != nullptr ? live : state_checked();
}

// The mapping for one operation, counted towards the next check.
SimState *state()
{
    if (live != nullptr && --operations_to_check != 0) {
        return live;
    }
    return state_checked();
}

} // namespace

std::uint8_t port_in8(std::uint16_t port)
{
    return model_port_in8(mapped(), port);
}

void port_out8(std::uint16_t port, std::uint8_t value)
{
    model_port_out8(mapped(), port, value);
}

std::uint16_t port_in16(std::uint16_t port)
{
    return model_port_in16(mapped(), port);
}

std::uint8_t bda_read8(std::uint16_t offset)
{
    return model_bda_read8(mapped(), offset);
}

std::uint16_t bda_read16(std::uint16_t offset)
{
    return model_bda_read16(mapped(), offset);
}

void bda_write8(std::uint16_t offset, std::uint8_t value)
{
    model_bda_write8(mapped(), offset, value);
}

void bda_write16(std::uint16_t offset, std::uint16_t value)
{
    model_bda_write16(mapped(), offset, value);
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
    if (board.state != nullptr) {
        board_share_leave(&board.state->sharing, process_self());
        board_share_unfile(&board.state->sharing);
    }
    state_file_close(&board);
}

int board_where(int what, char *text, std::size_t size)
{
    char path[STATE_FILE_PATH_SIZE];
    switch (what) {
    case TOVRIK_PLACE_BOARD:
        std::snprintf(text, size, "simulated board");
        return 0;
    case TOVRIK_PLACE_STATE:
        std::snprintf(text, size, "%s", "");
        return 0;
    case TOVRIK_PLACE_WHERE:
    case TOVRIK_PLACE_FILE:
        if (const int error = state_file_env_path(path, sizeof path, text, size); error != 0) {
            return error;
        }
        std::snprintf(text, size, "%s%s", what == TOVRIK_PLACE_WHERE ? "state file " : "", path);
        return 0;
    default:
        return what > TOVRIK_PLACE_FILE ? ENOENT : EINVAL;
    }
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

namespace
{

// The board whose lock was taken (its share) and whose trace the operation
// is timed in, for board_unlock: written only by the lock's holder.
SimState *locked = nullptr;

std::uint64_t monotonic_ns()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// The time of an operation, taken when it holds the lock: every access it
// makes carries it in the trace (SimState::operation_mono_ns).  A pass of
// the console makes 43 operations within a microsecond or two, and a clock
// read costs about three times a read of the processor's time-stamp counter:
// so CLOCK_MONOTONIC is read at most about once a microsecond, and between
// two reads the counter carries the time on from the last one, at the rate
// measured between earlier reads.  A counter that jumps (another processor's,
// not in step) only makes the next operation read the clock.  Written under
// the lock: one operation at a time in this process.
#if defined(__x86_64__) || defined(__i386__)
struct TraceClock {
    std::uint64_t ticks;     // the counter at the last clock read
    std::uint64_t ns;        // that clock read
    double ns_per_tick;      // 0 until measured
    std::uint64_t carry_for; // ticks the counter may carry the time on
};
TraceClock trace_clock = {0, 0, 0.0, 0};
constexpr double CARRY_NS = 1000.0;

std::uint64_t operation_time()
{
    const std::uint64_t ticks = __builtin_ia32_rdtsc();
    const std::uint64_t since = ticks - trace_clock.ticks;
    if (since < trace_clock.carry_for) {
        return trace_clock.ns +
               static_cast<std::uint64_t>(static_cast<double>(since) * trace_clock.ns_per_tick);
    }
    const std::uint64_t ns = monotonic_ns();
    if (trace_clock.ticks != 0 && ns > trace_clock.ns && since > 0 && since < (1ull << 40)) {
        const double rate = static_cast<double>(ns - trace_clock.ns) / static_cast<double>(since);
        // A counter ticking between 0.1 and 10 GHz; anything else is a jump.
        if (rate > 0.1 && rate < 10.0) {
            trace_clock.ns_per_tick = rate;
            trace_clock.carry_for = static_cast<std::uint64_t>(CARRY_NS / rate);
        }
    }
    trace_clock.ticks = ticks;
    trace_clock.ns = ns;
    return ns;
}
#else
std::uint64_t operation_time()
{
    return monotonic_ns();
}
#endif

} // namespace

bool board_lock(void)
{
    SimState *board_state = state();
    operation_begin(); // before the lock: no stop may land holding it
    if (!board_share_lock(&board_state->sharing, process_self())) {
        operation_end(); // given up (the program's wait hook)
        return false;
    }
    locked = board_state;
    model_operation_begin(board_state, operation_time());
    return true;
}

bool board_lock_for(long pid)
{
    SimState *board_state = state();
    const std::uint64_t holder =
        std::atomic_ref<std::uint64_t>(board_state->sharing.lock).load(std::memory_order_acquire);
    if (holder != BOARD_NOBODY && board_who_pid(holder) == pid) {
        // Inside that program's operation, which holds the lock for it.
        model_operation_begin(board_state, monotonic_ns());
        return false;
    }
    return board_lock();
}

void board_unlock_for(bool took)
{
    if (took) {
        board_unlock();
    } else if (live != nullptr) {
        model_operation_end(live);
    }
}

bool board_lock_relays(void)
{
    if (!board_lock()) {
        return false;
    }
    if (board_share_control_other(&locked->sharing, process_self()) != BOARD_NOBODY) {
        board_unlock();
        return false;
    }
    return true;
}

void board_unlock(void)
{
    SimState *board_state = locked;
    locked = nullptr;
    if (board_state != nullptr) {
        model_operation_end(board_state);
        board_share_unlock(&board_state->sharing);
        operation_end();
    }
}

int board_users(std::size_t *count, std::int32_t *pids, char *names, std::size_t name_size,
                std::size_t max)
{
    *count = 0;
    char message[STATE_FILE_MESSAGE_SIZE];
    const int claimed = claim(message, sizeof message);
    if (claimed != 0) {
        return claimed;
    }
    BoardUser users[BOARD_USER_SLOTS];
    *count = board_share_users(&board.state->sharing, users, BOARD_USER_SLOTS);
    for (std::size_t i = 0; i < *count && i < max && i < BOARD_USER_SLOTS; ++i) {
        pids[i] = static_cast<std::int32_t>(users[i].pid);
        if (name_size > 0) {
            std::snprintf(names + i * name_size, name_size, "%s", users[i].name);
        }
    }
    return 0;
}

int board_control_take(char *message, std::size_t size)
{
    const int claimed = claim(message, size);
    if (claimed != 0) {
        return claimed;
    }
    BoardWho holder = BOARD_NOBODY;
    if (board_share_control_take(&board.state->sharing, process_self(), &holder) != 0) {
        board_share_control_message(holder, message, size);
        return EBUSY;
    }
    return 0;
}

void board_control_give(void)
{
    if (board.state != nullptr) {
        board_share_control_give(&board.state->sharing, process_self());
    }
}

int board_control_other(long *pid, char *message, std::size_t size)
{
    *pid = 0;
    const int claimed = claim(message, size);
    if (claimed != 0) {
        return claimed;
    }
    const BoardWho holder = board_share_control_other(&board.state->sharing, process_self());
    if (holder != BOARD_NOBODY) {
        board_share_control_message(holder, message, size);
    }
    *pid = board_who_pid(holder);
    return 0;
}

int board_holder(int *state, long *pid, char *name, std::size_t size)
{
    *state = TOVRIK_LOCK_FREE;
    *pid = 0;
    char message[MESSAGE_SIZE];
    const int claimed = claim(message, sizeof message);
    if (claimed != 0) {
        return claimed;
    }
    BoardHolder holder{};
    board_share_holder(&board.state->sharing, &holder);
    *state = static_cast<int>(holder.state);
    *pid = holder.pid;
    std::snprintf(name, size, "%s", holder.name);
    return 0;
}

void board_wait_calls(const BoardWaitCalls *calls)
{
    board_wait_hooks = {calls->give_up, calls->waiting, calls->context};
}
