// The board-wide lock's wait, the user table and the relay control.
#include "share/board_share.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <time.h>

namespace
{

std::atomic_ref<std::uint64_t> word(std::uint64_t &field)
{
    return std::atomic_ref<std::uint64_t>(field);
}
std::uint64_t load(const std::uint64_t &field)
{
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t &>(field))
        .load(std::memory_order_acquire);
}

// Tries for the lock while it looks free.
bool try_lock(BoardShare *share, BoardWho me)
{
    std::uint64_t expected = BOARD_NOBODY;
    return load(share->lock) == BOARD_NOBODY &&
           word(share->lock)
               .compare_exchange_strong(expected, me, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

void relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

long ms_now(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// An operation on the simulated board lasts well under a microsecond, on the
// real board a relay transfer some tens of microseconds and a stuck
// converter's waits about 20 ms: spin a little, then yield the processor,
// and look whether the holder still runs every few milliseconds.
constexpr int SPINS = 200;
constexpr long LOOK_EVERY_MS = 4;

void name_words(const char *name, std::uint64_t out[2])
{
    char padded[BOARD_USER_NAME_SIZE] = {};
    std::strncpy(padded, name, sizeof padded - 1);
    std::memcpy(out, padded, sizeof padded);
}

// A command that a holder runs on purpose under its control (tovrik-io
// control -- CMD) acts for it: the holder names itself in the command's
// environment, and the name counts only in a program started under it.
bool acts_for(BoardWho holder)
{
    const char *named = std::getenv(BOARD_CONTROL_VARIABLE);
    if (named == nullptr) {
        return false;
    }
    char expected[32];
    std::snprintf(expected, sizeof expected, "%ld", board_who_pid(holder));
    return std::strcmp(named, expected) == 0 && process_descends_from(holder);
}

} // namespace

void board_share_lock_wait(BoardShare *share, BoardWho me)
{
    for (int spin = 0; spin < SPINS; ++spin) {
        relax();
        if (try_lock(share, me)) {
            return;
        }
    }
    long looked = ms_now();
    for (;;) {
        sched_yield();
        if (try_lock(share, me)) {
            return;
        }
        if (ms_now() - looked < LOOK_EVERY_MS) {
            continue;
        }
        looked = ms_now();
        std::uint64_t holder = load(share->lock);
        if (holder != BOARD_NOBODY && !process_alive(holder)) {
            // Ended inside an operation: the lock is ours if no other waiter
            // took it over first.
            if (word(share->lock)
                    .compare_exchange_strong(holder, me, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
                word(share->takeovers).fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
    }
}

int board_share_join(BoardShare *share, BoardWho me, const char *name)
{
    std::uint64_t words[2];
    name_words(name, words);
    BoardUserSlot *free_slot = nullptr;
    for (BoardUserSlot &slot : share->users) {
        if (load(slot.who) == me) {
            return 0;
        }
    }
    for (BoardUserSlot &slot : share->users) {
        std::uint64_t seen = load(slot.who);
        if (seen != BOARD_NOBODY && !process_alive(seen)) {
            // Left behind by a program that was killed.
            word(slot.who).compare_exchange_strong(seen, BOARD_NOBODY);
            seen = load(slot.who);
        }
        if (seen == BOARD_NOBODY &&
            word(slot.who).compare_exchange_strong(seen, me, std::memory_order_acq_rel)) {
            free_slot = &slot;
            break;
        }
    }
    if (free_slot == nullptr) {
        return ENOSPC;
    }
    word(free_slot->name[0]).store(words[0], std::memory_order_relaxed);
    word(free_slot->name[1]).store(words[1], std::memory_order_release);
    return 0;
}

void board_share_leave(BoardShare *share, BoardWho me)
{
    board_share_control_give(share, me);
    for (BoardUserSlot &slot : share->users) {
        std::uint64_t seen = me;
        word(slot.who).compare_exchange_strong(seen, BOARD_NOBODY, std::memory_order_acq_rel);
    }
}

std::size_t board_share_users(const BoardShare *share, BoardUser *users, std::size_t max)
{
    std::size_t count = 0;
    for (const BoardUserSlot &slot : share->users) {
        const std::uint64_t who = load(slot.who);
        if (who == BOARD_NOBODY || !process_alive(who)) {
            continue;
        }
        if (count < max) {
            std::uint64_t words[2] = {load(slot.name[0]), load(slot.name[1])};
            char name[BOARD_USER_NAME_SIZE];
            std::memcpy(name, words, sizeof name);
            name[sizeof name - 1] = '\0';
            BoardUser &user = users[count];
            user.pid = board_who_pid(who);
            // The kernel's name when it can be read (a program may rename
            // itself); else the one it entered with.
            if (!process_name(user.pid, user.name, sizeof user.name)) {
                std::memcpy(user.name, name, sizeof user.name);
            }
        }
        ++count;
    }
    return count;
}

int board_share_control_take(BoardShare *share, BoardWho me, BoardWho *holder)
{
    *holder = BOARD_NOBODY;
    for (;;) {
        std::uint64_t seen = load(share->control);
        if (seen == me) {
            return 0;
        }
        if (seen != BOARD_NOBODY && process_alive(seen)) {
            *holder = seen;
            return EBUSY;
        }
        if (word(share->control).compare_exchange_strong(seen, me, std::memory_order_acq_rel)) {
            return 0;
        }
    }
}

void board_share_control_give(BoardShare *share, BoardWho me)
{
    std::uint64_t seen = me;
    word(share->control).compare_exchange_strong(seen, BOARD_NOBODY, std::memory_order_acq_rel);
}

BoardWho board_share_control_other(BoardShare *share, BoardWho me)
{
    std::uint64_t holder = load(share->control);
    if (holder == BOARD_NOBODY || holder == me) {
        return BOARD_NOBODY;
    }
    if (!process_alive(holder)) {
        word(share->control).compare_exchange_strong(holder, BOARD_NOBODY);
        return BOARD_NOBODY;
    }
    return acts_for(holder) ? BOARD_NOBODY : holder;
}

void board_share_control_message(BoardWho holder, char *message, std::size_t size)
{
    if (message == nullptr || size == 0) {
        return;
    }
    const long pid = board_who_pid(holder);
    char name[BOARD_USER_NAME_SIZE];
    if (process_name(pid, name, sizeof name)) {
        std::snprintf(message, size,
                      "relay control is held by process %ld (%s); wait until it ends, or end it",
                      pid, name);
    } else {
        std::snprintf(message, size,
                      "relay control is held by process %ld; wait until it ends, or end it", pid);
    }
}
