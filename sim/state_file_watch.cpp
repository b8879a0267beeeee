#include "sim/state_file_watch.h"

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// The mappings being watched.  Written only outside the handler, with the
// handler reading them, so each slot is one pointer-sized store.
struct Watched {
    SimState *volatile base;
    volatile std::sig_atomic_t cut; // the fault handler found it cut short
};
constexpr int WATCHED_SLOTS = 8;
Watched watched[WATCHED_SLOTS];

struct sigaction previous_action;

Watched *slot_of(const SimState *base)
{
    for (Watched &slot : watched) {
        if (slot.base == base) {
            return &slot;
        }
    }
    return nullptr;
}

// A SIGBUS that is not ours: on to whatever was there before.
void pass_on(int signal_number, siginfo_t *info, void *context)
{
    if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
        previous_action.sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(signal_number);
        return;
    }
    struct sigaction fallback {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    if (info->si_code > 0) {
        return; // a fault: the access repeats under the default action
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
}

void on_bus_error(int signal_number, siginfo_t *info, void *context)
{
    const int saved_errno = errno;
    const char *address = static_cast<const char *>(info->si_addr);
    if (info->si_code > 0) { // raised by the fault itself, not sent
        for (Watched &slot : watched) {
            const char *base = reinterpret_cast<const char *>(slot.base);
            if (base != nullptr && address >= base && address < base + sizeof(SimState)) {
                void *zeros = ::mmap(slot.base, sizeof(SimState), PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
                if (zeros != MAP_FAILED) {
                    slot.cut = 1;
                    errno = saved_errno;
                    return;
                }
            }
        }
    }
    pass_on(signal_number, info, context);
    errno = saved_errno;
}

__attribute__((format(printf, 4, 5))) int fail(int code, char *message, std::size_t msize,
                                               const char *format, ...)
{
    if (message != nullptr && msize > 0) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(message, msize, format, arguments);
        va_end(arguments);
    }
    return code;
}

} // namespace

void state_file_watch_faults(const StateFile *file)
{
    if (file->state == nullptr) {
        return;
    }
    if (slot_of(file->state) == nullptr) {
        Watched *slot = slot_of(nullptr);
        if (slot == nullptr) {
            return; // more boards than anyone maps: this one stays unwatched
        }
        slot->cut = 0;
        slot->base = file->state;
    }
    // On top of whatever handles SIGBUS now, also when another handler went
    // in over this one since the last call.
    struct sigaction current {
    };
    ::sigaction(SIGBUS, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_bus_error) {
        return;
    }
    struct sigaction handler {
    };
    handler.sa_sigaction = on_bus_error;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    previous_action = current;
    ::sigaction(SIGBUS, &handler, nullptr);
}

void state_file_unwatch(const StateFile *file)
{
    if (file->state == nullptr) {
        return;
    }
    if (Watched *slot = slot_of(file->state)) {
        slot->base = nullptr;
        slot->cut = 0;
    }
}

int state_file_check(const StateFile *file, const char *path, char *message, std::size_t msize)
{
    if (file->state == nullptr) {
        return 0;
    }
    const Watched *slot = slot_of(file->state);
    struct stat held;
    const bool known = ::fstat(file->fd, &held) == 0;
    if ((slot != nullptr && slot->cut) ||
        (known && held.st_size < static_cast<off_t>(sizeof(SimState)))) {
        return fail(ESTALE, message, msize,
                    "simulated board state file %s: cut short while in use (another program "
                    "truncated it); the board it held is lost: reset it (tovrik-sim reset) and "
                    "start again",
                    path);
    }
    struct stat named;
    const bool still_named = ::stat(path, &named) == 0;
    if ((known && held.st_nlink == 0) || !still_named) {
        return fail(ESTALE, message, msize,
                    "simulated board state file %s: removed while in use; the board it held is "
                    "lost: start again (a fresh board is made)",
                    path);
    }
    if (known && (named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
        return fail(ESTALE, message, msize,
                    "simulated board state file %s: replaced by another file while in use; "
                    "start again to use that one",
                    path);
    }
    return 0;
}
