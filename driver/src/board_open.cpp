// tovrik_open, tovrik_close and tovrik_check: the library's way to claim the
// board and be told why not, or that it went away, where the board
// operations' own claim on first access can only print the reason and end
// the process; and the calls about the programs sharing the board.  Each
// call that can fail hands the platform's errno up through errno
// (os/errno_result.h).
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tovrik.h>

#include "driver/platform/board_claim.h"
#include "driver/platform/board_sharing.h"
#include "os/errno_result.h"
#include "os/message_text.h"

namespace
{

bool release_at_exit_registered = false;

// The tovrik_control calls not yet given back: control nests, so that a
// part of a program that takes it for a while (a helper, a with block
// inside another) does not end it for the part around it.  Control ends at
// the release of the outermost call, or with tovrik_close.
std::atomic<unsigned> control_calls{0};

// As many as the board's user table holds.
constexpr std::size_t BOARD_USERS_LISTED = 64;

void release_at_exit()
{
    board_release();
}

// Copies `reason` into the caller's buffer, cut to size, as one line: a
// control character that came in with a path shows escaped ("\n").
void copy_reason(const char *reason, char *why, std::size_t size)
{
    if (why != nullptr && size > 0) {
        message_escape(reason, why, size);
    }
}

// A refusal: the platform's reason (or `fallback` when it gave none) in the
// caller's buffer, its errno in errno, and -1.
int refuse(int code, const char *reason, const char *fallback, char *why, std::size_t size)
{
    copy_reason(reason[0] != '\0' ? reason : fallback, why, size);
    return errno_failure(code);
}

} // namespace

extern "C" int tovrik_open(char *why, size_t size)
{
    const int caller_errno = errno;
    char reason[BOARD_CLAIM_MESSAGE_SIZE] = "";
    const int code = board_claim(reason, sizeof reason);
    if (code != 0) {
        return refuse(code, reason, "the board cannot be claimed", why, size);
    }
    if (!release_at_exit_registered) {
        release_at_exit_registered = std::atexit(release_at_exit) == 0;
    }
    copy_reason("", why, size);
    errno = caller_errno;
    return 0;
}

extern "C" void tovrik_close(void)
{
    control_calls.store(0, std::memory_order_relaxed);
    board_release();
}

extern "C" size_t tovrik_users(struct tovrik_user *users, size_t max)
{
    const int caller_errno = errno;
    std::int32_t pids[BOARD_USERS_LISTED];
    char names[BOARD_USERS_LISTED][sizeof users->name];
    std::size_t count = 0;
    const int code = board_users(&count, pids, &names[0][0], sizeof names[0], BOARD_USERS_LISTED);
    if (code != 0) {
        errno_failure(code);
        return 0;
    }
    for (std::size_t i = 0; users != nullptr && i < max && i < count && i < BOARD_USERS_LISTED;
         ++i) {
        users[i].pid = pids[i];
        std::memcpy(users[i].name, names[i], sizeof users[i].name);
    }
    errno = caller_errno;
    return count;
}

extern "C" int tovrik_control(char *why, size_t size)
{
    const int caller_errno = errno;
    char reason[BOARD_CLAIM_MESSAGE_SIZE] = "";
    const int code = board_control_take(reason, sizeof reason);
    if (code != 0) {
        return refuse(code, reason, "relay control cannot be claimed", why, size);
    }
    control_calls.fetch_add(1, std::memory_order_relaxed);
    if (!release_at_exit_registered) {
        release_at_exit_registered = std::atexit(release_at_exit) == 0;
    }
    copy_reason("", why, size);
    errno = caller_errno;
    return 0;
}

extern "C" void tovrik_release_control(void)
{
    unsigned calls = control_calls.load(std::memory_order_relaxed);
    while (calls > 1 &&
           !control_calls.compare_exchange_weak(calls, calls - 1, std::memory_order_relaxed)) {
    }
    if (calls > 1) {
        return; // an inner release: control stays
    }
    control_calls.store(0, std::memory_order_relaxed);
    board_control_give();
}

extern "C" long tovrik_control_holder(char *why, size_t size)
{
    const int caller_errno = errno;
    char reason[BOARD_CLAIM_MESSAGE_SIZE] = "";
    long holder = 0;
    const int code = board_control_other(&holder, reason, sizeof reason);
    if (code != 0) {
        return refuse(code, reason, "the board cannot be claimed", why, size);
    }
    if (holder != 0) {
        copy_reason(reason, why, size);
    }
    errno = caller_errno;
    return holder;
}

extern "C" int tovrik_place(int what, char *text, size_t size)
{
    // A path is handed back as it is, for the caller to compare or escape;
    // a reason as one line, as every refusal.
    char found[BOARD_CLAIM_MESSAGE_SIZE] = "";
    const int error = board_where(what, found, sizeof found);
    if (error != 0) {
        copy_reason(found, text, size);
        errno = error;
        return -1;
    }
    if (text != nullptr && size > 0) {
        std::snprintf(text, size, "%s", found);
    }
    return 0;
}

extern "C" int tovrik_check(char *why, size_t size)
{
    const int caller_errno = errno;
    char reason[BOARD_CLAIM_MESSAGE_SIZE] = "";
    const int code = board_lost(reason, sizeof reason);
    if (code != 0) {
        return refuse(code, reason, "the board was lost", why, size);
    }
    copy_reason("", why, size);
    errno = caller_errno;
    return 0;
}
