// What the programs using one board share, beside the board itself: the
// board-wide lock, the table of the programs using the board and the relay
// control.  It lives in a mapping that every user of the board maps shared
// (the simulated board's state file, the real board's relay state), so every
// field is reached through atomic loads, stores and compare-and-swaps.
//
// The lock: each driver operation runs whole under it, so that a relay
// transfer's writes, a conversion's start-wait-read and the relay shadow's
// read-modify-write of one program never interleave with another's.  Taking
// it free is one compare-and-swap, giving it back one release store: no
// system call.  Its word names the holder (process_identity.h); a waiter that
// finds the holder gone (killed in the middle of an operation) takes the lock
// over, so a dead program never leaves the board locked.  What it left half
// done is mended by the next operation of the same kind: a relay transfer
// always sends the whole shadow and ends with the latch.
//
// The user table: each program using the board enters itself when it claims
// the board and leaves when it gives it back; an entry whose process has
// ended (killed, so it never left) is passed over by every reader and
// reused.
//
// Identity across pid namespaces: a program's BoardWho is its pid and start
// time as its /proc shows them, which a program in another pid namespace (a
// container) cannot look up.  So where the share lives in a file
// (board_share_file), each user also holds a kernel-kept mark on its own
// entry: an open-file-description lock on the entry's first byte, which the
// kernel drops when the program ends, however it ends and whatever its
// namespace.  Whether a program still runs is asked of /proc first (no
// system call beyond the read) and of the marks only when /proc does not know
// it: for the lock's holder, only when the lock is contended.
//
// The relay control: one program may claim it for a while; other programs
// still read everything, but their relay operations are refused.  It ends
// with its program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <tovrik.h> /* TOVRIK_RELAY_CONTROL_VARIABLE */

#include "share/process_identity.h"

inline constexpr std::uint32_t BOARD_USER_SLOTS = 64;
inline constexpr std::size_t BOARD_USER_NAME_SIZE = 16; // a command name and its NUL

struct BoardUserSlot {
    std::uint64_t who;     // the user's BoardWho, BOARD_NOBODY when free
    std::uint64_t name[2]; // its command name, NUL-padded
};

struct BoardShare {
    std::uint64_t lock;      // the BoardWho inside an operation, BOARD_NOBODY when free
    std::uint64_t control;   // the BoardWho holding relay control, BOARD_NOBODY when none
    std::uint64_t takeovers; // times the lock was taken over from a dead holder
    std::uint64_t waiters;   // programs asleep on the lock word, for its giver to wake
    BoardUserSlot users[BOARD_USER_SLOTS];
};

static_assert(sizeof(BoardUserSlot) == 24 && sizeof(BoardShare) == 32 + 64 * 24);
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free, "shared between processes");

// Tells the sharing code that `share` lives in the open file `fd` (kept open
// by the caller until board_share_unfile), at byte `offset`: this program's
// entry in the table then carries its mark, and other programs' marks are
// read through `fd`.  Without it, programs are known through /proc alone.
void board_share_file(BoardShare *share, int fd, long offset);
// Forgets the file, dropping this program's mark; before closing `fd`.
void board_share_unfile(BoardShare *share);

// Whether `who` still runs, seen in /proc or through its mark; *elsewhere
// (when not null) true when only its mark says so: it runs in another pid
// namespace, where its pid means another process or none.
bool board_share_alive(const BoardShare *share, BoardWho who, bool *elsewhere);

// The lock's holder as another program sees it (the values of tovrik.h's
// tovrik_lock_state).
enum class BoardHolderState : int {
    free = TOVRIK_LOCK_FREE,           // nobody holds the lock
    running = TOVRIK_LOCK_RUNNING,     // a program that runs
    stopped = TOVRIK_LOCK_STOPPED,     // a stopped program: everyone waits until it goes on
    elsewhere = TOVRIK_LOCK_ELSEWHERE, // a program in another pid namespace: state not seen here
    ended = TOVRIK_LOCK_ENDED,         // ended inside an operation: the next taker takes it over
};
struct BoardHolder {
    BoardHolderState state;
    long pid; // as its own pid namespace numbers it; 0 when free
    char name[BOARD_USER_NAME_SIZE];
};
void board_share_holder(const BoardShare *share, BoardHolder *holder);
// "free", "running", "stopped", ... as status shows them.
const char *board_holder_state_name(BoardHolderState state);

// What a program does while it waits for the lock, set once by the program
// (process-wide; all null by default: the wait goes on until the lock is
// free).  give_up is asked every few milliseconds and whenever the waiter
// wakes: non-zero ends the wait without the lock.  waiting is called once a
// wait has lasted BOARD_WAIT_NOTE_AFTER_MS, with the holder (its state as an
// int of BoardHolderState), so that the program can say who keeps it
// waiting.  Both run in the waiting thread, outside any signal handler.
struct BoardWaitHooks {
    int (*give_up)(long waited_ms, void *context);
    void (*waiting)(int state, long pid, const char *name, long waited_ms, void *context);
    void *context;
};
extern BoardWaitHooks board_wait_hooks;
inline constexpr long BOARD_WAIT_NOTE_AFTER_MS = 1000;

// The waiting half of board_share_lock (board_share.cpp): spins a little,
// then sleeps on the lock word (a futex, woken by the giver) and looks every
// few milliseconds whether the holder still runs.  False when give_up ended
// it.  A stop (SIGTSTP) that comes while this program only waits stops it at
// once (os/operation_guard.h): it holds nothing yet.
bool board_share_lock_wait(BoardShare *share, BoardWho me);

// Takes the board-wide lock for `me`, waiting while another holds it: true,
// or false when the program's give_up hook ended the wait (no lock then).
// Threads of one process take it in turn like processes.  Not recursive.
inline bool board_share_lock(BoardShare *share, BoardWho me)
{
    std::uint64_t expected = BOARD_NOBODY;
    if (std::atomic_ref<std::uint64_t>(share->lock)
            .compare_exchange_strong(expected, me, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
        return true;
    }
    return board_share_lock_wait(share, me);
}

// Wakes a sleeping waiter (board_share.cpp).
void board_share_wake(BoardShare *share);

inline void board_share_unlock(BoardShare *share)
{
    // A plain release store, as cheap as giving the lock back can be, then
    // a look for sleepers.  Without a full fence between the two, a waiter
    // that counted itself in just then may go unseen; it then finds the
    // lock free when the kernel compares the word before it sleeps, or at
    // worst after its sleep's few milliseconds: never stuck.
    std::atomic_ref<std::uint64_t>(share->lock).store(BOARD_NOBODY, std::memory_order_release);
    if (std::atomic_ref<std::uint64_t>(share->waiters).load(std::memory_order_relaxed) != 0) {
        board_share_wake(share);
    }
}

// Enters `me` with its command name in the table: 0, or ENOSPC when every
// entry belongs to a running program (the program then uses the board
// unlisted).  An entry of `me` already there is kept.
int board_share_join(BoardShare *share, BoardWho me, const char *name);
// Takes `me` out of the table and gives back its relay control.
void board_share_leave(BoardShare *share, BoardWho me);

struct BoardUser {
    long pid; // as its own pid namespace numbers it
    char name[BOARD_USER_NAME_SIZE];
    bool elsewhere = false; // running in another pid namespace: `pid` is not ours to look up
};

// The programs using the board that still run, in table order: up to `max`
// of them into `users`; returns how many there are (may exceed `max`).
std::size_t board_share_users(const BoardShare *share, BoardUser *users, std::size_t max);

// Claims relay control for `me`: 0 (also when `me` holds it already), or
// EBUSY with the running holder in *holder.
int board_share_control_take(BoardShare *share, BoardWho me, BoardWho *holder);
void board_share_control_give(BoardShare *share, BoardWho me);
// The environment variable through which a holder lets the commands it runs
// act for it: set to the holder's pid, in a program started under the
// holder (its child, grandchild, ...).
#define BOARD_CONTROL_VARIABLE TOVRIK_RELAY_CONTROL_VARIABLE

// The running program other than `me` (and other than a holder `me` acts
// for) that holds relay control, or BOARD_NOBODY.  One load when nobody holds it; a
// holder that ended is cleared.
BoardWho board_share_control_other(BoardShare *share, BoardWho me);

// The one-line refusal of a relay command under another's control, "relay
// control is held by process 1234 (tovrik-io); ...", into `message`.
void board_share_control_message(BoardWho holder, char *message, std::size_t size);
