// tovrik_lock_holder and tovrik_wait_hooks: the board's lock as a program
// sees it, and how its waits for the lock end.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <tovrik.h>

#include "driver/platform/board_sharing.h"
#include "os/errno_result.h"

namespace
{

// The program's own hooks, called through the platform's.
int (*program_give_up)(long, void *) = nullptr;
void (*program_waiting)(const struct tovrik_holder *, long, void *) = nullptr;

int give_up(long waited_ms, void *context)
{
    return program_give_up != nullptr ? program_give_up(waited_ms, context) : 0;
}

// Packs the platform's separate arguments into the public struct. That struct lives in this call's
// frame, so the program's hook may use the pointer only until it returns and must copy what it
// wants to keep.
void waiting(int state, long pid, const char *name, long waited_ms, void *context)
{
    if (program_waiting == nullptr) {
        return;
    }
    tovrik_holder holder{};
    holder.state = state;
    holder.pid = static_cast<int32_t>(pid);
    // Cuts a name longer than the field and still ends it with a null.
    std::snprintf(holder.name, sizeof holder.name, "%s", name);
    program_waiting(&holder, waited_ms, context);
}

} // namespace

extern "C" int tovrik_lock_holder(struct tovrik_holder *holder)
{
    const int caller_errno = errno;
    *holder = tovrik_holder{};
    int state = TOVRIK_LOCK_FREE;
    long pid = 0;
    const int code = board_holder(&state, &pid, holder->name, sizeof holder->name);
    // On failure state and pid stay zero from the clearing above, and errno carries the code
    // instead of the caller's value.
    if (code != 0) {
        return errno_failure(code);
    }
    holder->state = state;
    holder->pid = static_cast<int32_t>(pid);
    errno = caller_errno;
    return 0;
}

extern "C" void tovrik_wait_hooks(int (*give_up_hook)(long waited_ms, void *context),
                                  void (*waiting_hook)(const struct tovrik_holder *holder,
                                                       long waited_ms, void *context),
                                  void *context)
{
    // Stored before the wrappers are handed over, so the first call through them already finds the
    // new hooks.
    program_give_up = give_up_hook;
    program_waiting = waiting_hook;
    // A null hook goes down as null, not as its wrapper, so the platform can tell that none is
    // set. `context` is not kept here: it comes back as an argument of each wrapper.
    const BoardWaitCalls calls = {give_up_hook != nullptr ? give_up : nullptr,
                                  waiting_hook != nullptr ? waiting : nullptr, context};
    board_wait_calls(&calls);
}
