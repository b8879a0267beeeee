// The board-wide lock's wait, the user table and the relay control.
#include "share/board_share.h"

#include "os/operation_guard.h"
#include "os/standard_descriptors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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
// converter's waits about 20 ms: spin a little, then sleep on the lock word,
// and look whether the holder still runs every few milliseconds.
constexpr int SPINS = 200;
constexpr long YIELD_US = 200;

long us_now(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000L + now.tv_nsec / 1000L;
}
constexpr long LOOK_EVERY_MS = 4;

void name_words(const char *name, std::uint64_t out[2])
{
    char padded[BOARD_USER_NAME_SIZE] = {};
    std::strncpy(padded, name, sizeof padded - 1);
    std::memcpy(out, padded, sizeof padded);
}

// The shares this process knows to live in a file (board_share_file), with
// the mark it holds on its own entry.  A process maps a board or two; the
// table is written at claim and release only.
struct ShareFile {
    const BoardShare *share; // nullptr when the place is free
    int fd;                  // the caller's descriptor of the file, for reading marks
    int mark_fd;             // an open file description of our own, holding our mark
    off_t offset;            // where the share starts in the file
    int slot;                // our entry, -1 when not joined
};
constexpr int SHARE_FILES = 4;
ShareFile files[SHARE_FILES];
bool fork_handler_registered = false;

ShareFile *file_of(const BoardShare *share)
{
    for (ShareFile &file : files) {
        if (file.share == share) {
            return &file;
        }
    }
    return nullptr;
}

flock slot_range(const ShareFile &file, int slot, short type)
{
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start =
        file.offset + static_cast<off_t>(offsetof(BoardShare, users) +
                                         static_cast<std::size_t>(slot) * sizeof(BoardUserSlot));
    range.l_len = 1;
    return range;
}

// Whether another open file description holds the mark on entry `slot`: the
// kernel drops it with the last descriptor of its program, in whatever pid
// namespace that runs.
bool marked(const ShareFile &file, int slot)
{
    flock range = slot_range(file, slot, F_WRLCK);
    return fcntl(file.fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// Takes the mark on entry `slot` for this process: false when another
// program holds it.
bool mark(ShareFile &file, int slot)
{
    flock range = slot_range(file, slot, F_WRLCK);
    return fcntl(file.mark_fd, F_OFD_SETLK, &range) == 0;
}

void unmark(ShareFile &file, int slot)
{
    flock range = slot_range(file, slot, F_UNLCK);
    fcntl(file.mark_fd, F_OFD_SETLK, &range);
}

// The mark needs an open file description of this process alone (one that
// the caller's descriptor shares with a forked child would keep the mark past
// our end): the file opened again through that descriptor, or, without
// /proc, the caller's descriptor itself.
int open_own(int fd)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = descriptor_above_standard(open(path, O_RDWR | O_CLOEXEC | O_NOCTTY));
    return own >= 0 ? own : fd;
}

// A forked child is a program of its own, not in the table: it lets go of
// its parent's marks, so that they end with the parent.
void forget_marks_in_child(void)
{
    for (ShareFile &file : files) {
        if (file.share != nullptr) {
            if (file.mark_fd != file.fd) {
                close(file.mark_fd);
            }
            file.mark_fd = open_own(file.fd);
            file.slot = -1;
        }
    }
}

// `who` still runs: seen so in /proc (its own pid namespace, or one whose
// /proc this process sees), or holding the mark of an entry in its name.
bool alive_in(const BoardShare *share, BoardWho who, bool *elsewhere)
{
    if (elsewhere != nullptr) {
        *elsewhere = false;
    }
    if (who == BOARD_NOBODY) {
        return false;
    }
    if (process_alive(who)) {
        return true;
    }
    const ShareFile *file = file_of(share);
    if (file == nullptr) {
        return false;
    }
    for (int slot = 0; slot < static_cast<int>(BOARD_USER_SLOTS); ++slot) {
        // Our own entry's mark speaks for us, whatever its word says (a
        // file written over says anything).
        if (slot != file->slot && load(share->users[slot].who) == who && marked(*file, slot)) {
            if (elsewhere != nullptr) {
                *elsewhere = true;
            }
            return true;
        }
    }
    return false;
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

BoardWaitHooks board_wait_hooks = {nullptr, nullptr, nullptr};

namespace
{

// The lock word's low half (the holder's pid, little-endian), which a
// futex sleeps on: it changes whenever the lock changes hands.
std::uint32_t *futex_word(BoardShare *share)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the futex is the word's low half");
    return reinterpret_cast<std::uint32_t *>(&share->lock);
}

// Sleeps while the lock word's low half is `seen`, for at most `ms`.  Not
// private: the waker is another process.
void sleep_on(BoardShare *share, std::uint32_t seen, long ms)
{
    timespec timeout{0, ms * 1000000L};
    syscall(SYS_futex, futex_word(share), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void waiters_add(BoardShare *share, std::int64_t change)
{
    word(share->waiters).fetch_add(static_cast<std::uint64_t>(change), std::memory_order_seq_cst);
}

} // namespace

void board_share_wake(BoardShare *share)
{
    syscall(SYS_futex, futex_word(share), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

bool board_share_lock_wait(BoardShare *share, BoardWho me)
{
    for (int spin = 0; spin < SPINS; ++spin) {
        relax();
        if (try_lock(share, me)) {
            return true;
        }
    }
    // Many programs switching relays flat out hand the lock on every few
    // hundred nanoseconds: yielding a while keeps them going without a
    // system call to wake each; only a longer wait sleeps.
    const long yield_until = us_now() + YIELD_US;
    while (us_now() < yield_until) {
        sched_yield();
        if (try_lock(share, me)) {
            return true;
        }
    }
    const long started = ms_now();
    long looked = started;
    bool noted = false;
    waiters_add(share, 1);
    bool got = false;
    for (;;) {
        if (try_lock(share, me)) {
            got = true;
            break;
        }
        const long now = ms_now();
        if (board_wait_hooks.give_up != nullptr &&
            board_wait_hooks.give_up(now - started, board_wait_hooks.context) != 0) {
            break;
        }
        std::uint64_t holder = load(share->lock);
        if (now - looked >= LOOK_EVERY_MS && holder != BOARD_NOBODY) {
            looked = now;
            if (!alive_in(share, holder, nullptr)) {
                // Ended inside an operation: the lock is ours if no other
                // waiter took it over first.
                if (word(share->lock)
                        .compare_exchange_strong(holder, me, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                    word(share->takeovers).fetch_add(1, std::memory_order_relaxed);
                    got = true;
                    break;
                }
                continue;
            }
        }
        if (!noted && now - started >= BOARD_WAIT_NOTE_AFTER_MS &&
            board_wait_hooks.waiting != nullptr) {
            noted = true;
            BoardHolder seen{};
            board_share_holder(share, &seen);
            if (seen.state != BoardHolderState::free) {
                board_wait_hooks.waiting(static_cast<int>(seen.state), seen.pid, seen.name,
                                         now - started, board_wait_hooks.context);
            }
        }
        if (holder == BOARD_NOBODY) {
            continue;
        }
        // Holding nothing yet: a stop may land here.
        operation_wait_begin();
        sleep_on(share, static_cast<std::uint32_t>(holder), LOOK_EVERY_MS);
        operation_wait_end();
    }
    waiters_add(share, -1);
    return got;
}

void board_share_holder(const BoardShare *share, BoardHolder *holder)
{
    *holder = BoardHolder{};
    const BoardWho who = load(share->lock);
    if (who == BOARD_NOBODY) {
        holder->state = BoardHolderState::free;
        return;
    }
    holder->pid = board_who_pid(who);
    bool elsewhere = false;
    if (!alive_in(share, who, &elsewhere)) {
        holder->state = BoardHolderState::ended;
    } else if (elsewhere) {
        holder->state = BoardHolderState::elsewhere;
    } else {
        const char state = process_state(holder->pid);
        holder->state =
            state == 'T' || state == 't' ? BoardHolderState::stopped : BoardHolderState::running;
    }
    // The name the program entered with, else (not in the table) the kernel's.
    for (const BoardUserSlot &slot : share->users) {
        if (load(slot.who) == who) {
            std::uint64_t words[2] = {load(slot.name[0]), load(slot.name[1])};
            std::memcpy(holder->name, words, sizeof holder->name);
            holder->name[sizeof holder->name - 1] = '\0';
            return;
        }
    }
    if (holder->state != BoardHolderState::elsewhere &&
        !process_name(holder->pid, holder->name, sizeof holder->name)) {
        holder->name[0] = '\0';
    }
}

const char *board_holder_state_name(BoardHolderState state)
{
    switch (state) {
    case BoardHolderState::free:
        return "free";
    case BoardHolderState::running:
        return "running";
    case BoardHolderState::stopped:
        return "stopped";
    case BoardHolderState::elsewhere:
        return "in another pid namespace";
    case BoardHolderState::ended:
        return "ended";
    }
    return "unknown";
}

void board_share_file(BoardShare *share, int fd, long offset)
{
    if (file_of(share) != nullptr) {
        return;
    }
    ShareFile *free_file = file_of(nullptr);
    if (free_file == nullptr) {
        return;
    }
    if (!fork_handler_registered) {
        fork_handler_registered = pthread_atfork(nullptr, nullptr, forget_marks_in_child) == 0;
    }
    *free_file = ShareFile{share, fd, open_own(fd), static_cast<off_t>(offset), -1};
}

void board_share_unfile(BoardShare *share)
{
    ShareFile *file = file_of(share);
    if (file == nullptr) {
        return;
    }
    if (file->mark_fd != file->fd) {
        close(file->mark_fd); // drops the mark with it
    } else if (file->slot >= 0) {
        unmark(*file, file->slot);
    }
    *file = ShareFile{};
    file->slot = -1;
}

bool board_share_alive(const BoardShare *share, BoardWho who, bool *elsewhere)
{
    return alive_in(share, who, elsewhere);
}

namespace
{

// Joining a share in a file: an entry is ours once we hold its mark, so
// whatever its word says, it belonged to a program that ended.
int join_marked(BoardShare *share, ShareFile &file, BoardWho me, const std::uint64_t words[2])
{
    if (file.slot >= 0 && load(share->users[file.slot].who) == me) {
        return 0;
    }
    for (int slot = 0; slot < static_cast<int>(BOARD_USER_SLOTS); ++slot) {
        BoardUserSlot &entry = share->users[slot];
        const std::uint64_t seen = load(entry.who);
        if (seen != BOARD_NOBODY && process_alive(seen)) {
            continue; // a running program that took no mark (no file)
        }
        if (!mark(file, slot)) {
            continue;
        }
        word(entry.name[0]).store(words[0], std::memory_order_relaxed);
        word(entry.name[1]).store(words[1], std::memory_order_relaxed);
        word(entry.who).store(me, std::memory_order_release);
        file.slot = slot;
        return 0;
    }
    return ENOSPC;
}

} // namespace

int board_share_join(BoardShare *share, BoardWho me, const char *name)
{
    std::uint64_t words[2];
    name_words(name, words);
    if (ShareFile *file = file_of(share); file != nullptr) {
        return join_marked(share, *file, me, words);
    }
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
    if (ShareFile *file = file_of(share); file != nullptr && file->slot >= 0) {
        unmark(*file, file->slot);
        file->slot = -1;
    }
}

std::size_t board_share_users(const BoardShare *share, BoardUser *users, std::size_t max)
{
    std::size_t count = 0;
    for (const BoardUserSlot &slot : share->users) {
        const std::uint64_t who = load(slot.who);
        bool elsewhere = false;
        if (!alive_in(share, who, &elsewhere)) {
            continue;
        }
        if (count < max) {
            std::uint64_t words[2] = {load(slot.name[0]), load(slot.name[1])};
            char name[BOARD_USER_NAME_SIZE];
            std::memcpy(name, words, sizeof name);
            name[sizeof name - 1] = '\0';
            BoardUser &user = users[count];
            user.pid = board_who_pid(who);
            user.elsewhere = elsewhere;
            // The kernel's name when it can be read (a program may rename
            // itself); else the one it entered with.
            if (elsewhere || !process_name(user.pid, user.name, sizeof user.name)) {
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
        if (alive_in(share, seen, nullptr)) {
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
    if (!alive_in(share, holder, nullptr)) {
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
