// board_claim and the gate: the one place that holds this process's claim on
// the board (the port grant and the mapped relay state), and the sharing of
// the board through the lock and user table in that relay state.
#include "board_gate.h"
#include "driver/platform/board_claim.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/hardware/bda_file.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "os/message_text.h"
#include "os/operation_guard.h"
#include "share/board_share.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <tovrik.h>
#include <unistd.h>

namespace
{

struct Claim {
    bool held;
    BdaMapping bda;
};
Claim claim;

// The share the lock was taken in, for board_unlock: written only by the
// lock's holder.
BoardShare *locked = nullptr;

// Enters this program among the board's users, under the name the kernel
// knows it by.  A full table leaves it unlisted, never refused.
void join_users(BoardShare *sharing)
{
    char name[BOARD_USER_NAME_SIZE];
    if (!process_name(getpid(), name, sizeof name))
        std::snprintf(name, sizeof name, "%s", program_invocation_short_name);
    board_share_join(sharing, process_self(), name);
}

} // namespace

int board_claim(char *message, std::size_t size)
{
    if (claim.held)
        return 0;
    BoardPlaces places{};
    int err = claim_with(&system_claim_ops, &places, message, size);
    if (err != 0)
        return err;
    err = bda_open(&places, &claim.bda, message, size);
    if (err != 0) {
        release_with(&system_claim_ops);
        return err;
    }
    // A stop (Ctrl-Z) inside an operation waits for its end, in a program
    // that left SIGTSTP to its default too.
    operation_stop_install();
    join_users(claim.bda.sharing);
    claim.held = true;
    return 0;
}

void board_release(void)
{
    if (!claim.held)
        return;
    board_share_leave(claim.bda.sharing, process_self());
    bda_close(&claim.bda);
    release_with(&system_claim_ops);
    claim.held = false;
}

// The board in its slot cannot go away under a running program.
int board_lost(char *, std::size_t)
{
    return 0;
}

void board_gate(void)
{
    if (claim.held)
        return;
    char message[MESSAGE_SIZE];
    if (board_claim(message, sizeof message) != 0) {
        // The reason may name what the system said (a driver's name in
        // /proc/ioports, a path): shown by the one rule of messages.
        static char shown[ESCAPED_MESSAGE_SIZE];
        message_escape(message, shown, sizeof shown);
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, shown);
        std::exit(1);
    }
}

volatile std::uint8_t *board_bda(void)
{
    board_gate();
    return claim.bda.base;
}

bool board_lock(void)
{
    board_gate();
    operation_begin(); // before the lock: no stop may land holding it
    if (!board_share_lock(claim.bda.sharing, process_self())) {
        operation_end(); // given up (the program's wait hook)
        return false;
    }
    locked = claim.bda.sharing;
    return true;
}

bool board_lock_relays(void)
{
    if (!board_lock())
        return false;
    if (board_share_control_other(locked, process_self()) != BOARD_NOBODY) {
        board_unlock();
        return false;
    }
    return true;
}

void board_unlock(void)
{
    BoardShare *share = locked;
    locked = nullptr;
    if (share != nullptr) {
        board_share_unlock(share);
        operation_end();
    }
}

int board_users(std::size_t *count, std::int32_t *pids, char *names, std::size_t name_size,
                std::size_t max)
{
    *count = 0;
    char message[MESSAGE_SIZE];
    const int claimed = board_claim(message, sizeof message);
    if (claimed != 0)
        return claimed;
    BoardUser users[BOARD_USER_SLOTS];
    *count = board_share_users(claim.bda.sharing, users, BOARD_USER_SLOTS);
    for (std::size_t i = 0; i < *count && i < max && i < BOARD_USER_SLOTS; ++i) {
        pids[i] = static_cast<std::int32_t>(users[i].pid);
        if (name_size > 0)
            std::snprintf(names + i * name_size, name_size, "%s", users[i].name);
    }
    return 0;
}

int board_control_take(char *message, std::size_t size)
{
    const int claimed = board_claim(message, size);
    if (claimed != 0)
        return claimed;
    BoardWho holder = BOARD_NOBODY;
    if (board_share_control_take(claim.bda.sharing, process_self(), &holder) != 0) {
        board_share_control_message(holder, message, size);
        return EBUSY;
    }
    return 0;
}

void board_control_give(void)
{
    if (claim.held)
        board_share_control_give(claim.bda.sharing, process_self());
}

int board_control_other(long *pid, char *message, std::size_t size)
{
    *pid = 0;
    const int claimed = board_claim(message, size);
    if (claimed != 0)
        return claimed;
    const BoardWho holder = board_share_control_other(claim.bda.sharing, process_self());
    if (holder != BOARD_NOBODY)
        board_share_control_message(holder, message, size);
    *pid = board_who_pid(holder);
    return 0;
}

int board_holder(int *state, long *pid, char *name, std::size_t size)
{
    *state = TOVRIK_LOCK_FREE;
    *pid = 0;
    char message[MESSAGE_SIZE];
    const int claimed = board_claim(message, sizeof message);
    if (claimed != 0) {
        return claimed;
    }
    BoardHolder holder{};
    board_share_holder(claim.bda.sharing, &holder);
    *state = static_cast<int>(holder.state);
    *pid = holder.pid;
    std::snprintf(name, size, "%s", holder.name);
    return 0;
}

void board_wait_calls(const BoardWaitCalls *calls)
{
    board_wait_hooks = {calls->give_up, calls->waiting, calls->context};
}
