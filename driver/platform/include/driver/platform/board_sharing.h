// Sharing the board with the other programs that use it.  Provided by each
// platform beside the seven port operations.
//
// board_lock and board_unlock bracket each of the driver's operations, so
// that it runs whole: no other program's access comes between two of its
// own.  Taking the lock when no other program is inside an operation costs no
// system call.  The lock is the board's, not the program's: a program that
// ends inside an operation (killed) does not leave it locked.  The platform's
// claim on first access happens inside board_lock, before the lock is taken.
//
// board_lock is false, without the lock, when the program's give_up hook
// (board_wait_calls) ended the wait: the operation then does nothing.
//
// board_lock_relays is board_lock for an operation that switches relays:
// false, without the lock, while another program holds relay control; the
// operation then does nothing.
//
// The rest serve the library's calls about the sharing itself.
#pragma once

#include <cstddef>
#include <cstdint>

bool board_lock(void);
bool board_lock_relays(void);
void board_unlock(void);

// For an access made on behalf of the process `pid` (a program under `tovrik-sim
// run`, whose driver takes this same lock around its operations): false when
// `pid` holds the lock, the access then being part of that operation and the
// lock not taken; else board_lock()'s result.  The access is timed in the
// trace either way.  board_unlock_for ends what board_lock_for began.
bool board_lock_for(long pid);
void board_unlock_for(bool took);

// The lock's holder (tovrik_lock_holder): its state (a tovrik_lock_state),
// pid and command name.  Claims the board first: 0, or the claim's errno.
int board_holder(int *state, long *pid, char *name, std::size_t size);

// The program's wait hooks (tovrik_wait_hooks), for every wait of this
// process for the lock.
struct BoardWaitCalls {
    int (*give_up)(long waited_ms, void *context);
    void (*waiting)(int state, long pid, const char *name, long waited_ms, void *context);
    void *context;
};
void board_wait_calls(const BoardWaitCalls *calls);

// The programs using the board, as share/board_share.h lists them (pid and
// command name): up to `max` into the two arrays (names of `name_size`
// bytes each), and how many there are into *count.  Claims the board first:
// 0, or the claim's errno (*count then 0).
int board_users(std::size_t *count, std::int32_t *pids, char *names, std::size_t name_size,
                std::size_t max);

// Relay control for this program: 0, or an errno with a one-line message
// (EBUSY: held by another program, named).
int board_control_take(char *message, std::size_t size);
void board_control_give(void);
// The pid of the program other than this one holding relay control into
// *pid (with the one-line refusal in `message`), or 0 there.  Claims the
// board first: 0, or the claim's errno with its one-line message (*pid then
// 0).
int board_control_other(long *pid, char *message, std::size_t size);
