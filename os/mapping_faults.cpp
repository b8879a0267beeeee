/*
 * Keeps a fixed table of mappings that ordinary code fills and clears and the SIGBUS handler
 * searches. On a fault, on_bus_error lets mapping_faults_repair look for the slot whose range
 * holds the address; what it does not repair goes to pass_on, which uses the action saved when the
 * handler was installed. A slot is free while its base is null, so base is the field that makes
 * the others count.
 */
#include "os/mapping_faults.h"

#include <cerrno>
#include <sys/mman.h>

namespace
{

// Written only outside the handlers, which read them; each field is one
// naturally aligned store.
struct Watched {
    // The pointer itself is volatile, not the bytes behind it, so its store keeps its place among
    // the other volatile stores.
    char *volatile base;
    volatile std::size_t size;
    volatile std::sig_atomic_t cut;
};
constexpr int WATCHED_SLOTS = 8;
Watched watched[WATCHED_SLOTS];

struct sigaction previous_action;

// Asked for null, this finds a free slot, which is why the callers turn a null base away first.
Watched *slot_of(const void *base)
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
    // Returning runs the faulting instruction again, now with the default action in place. A
    // signal sent by a process has no access to repeat, so it is raised again below, after
    // unblocking it, since it is blocked while its handler runs.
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
    // The interrupted code may be about to read errno, and the calls made here can change it.
    const int saved_errno = errno;
    if (!mapping_faults_repair(info)) {
        pass_on(signal_number, info, context);
    }
    errno = saved_errno;
}

} // namespace

bool mapping_faults_watch(void *base, std::size_t size)
{
    if (base == nullptr || slot_of(base) != nullptr) {
        return base != nullptr;
    }
    Watched *slot = slot_of(nullptr);
    if (slot == nullptr) {
        return false;
    }
    slot->cut = 0;
    slot->size = size;
    // Stored last: a handler that runs before this still sees a free slot, never a base with a
    // stale size.
    slot->base = static_cast<char *>(base);
    return true;
}

void mapping_faults_forget(void *base)
{
    if (Watched *slot = base != nullptr ? slot_of(base) : nullptr) {
        slot->base = nullptr;
        slot->cut = 0;
    }
}

bool mapping_faults_cut(const void *base)
{
    const Watched *slot = base != nullptr ? slot_of(base) : nullptr;
    return slot != nullptr && slot->cut != 0;
}

void mapping_faults_handle(void)
{
    struct sigaction current {
    };
    ::sigaction(SIGBUS, nullptr, &current);
    // Saving our own handler as the previous one would make pass_on call it without end.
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

bool mapping_faults_repair(const siginfo_t *info)
{
    if (info == nullptr || info->si_code <= 0) {
        return false; // sent by a process, not raised by an access
    }
    const char *address = static_cast<const char *>(info->si_addr);
    for (Watched &slot : watched) {
        char *base = slot.base;
        // The end is exclusive: base 0x1000 with size 0x2000 covers 0x1000 to 0x2FFF.
        if (base != nullptr && address >= base && address < base + slot.size) {
            // MAP_FIXED replaces the pages at the same address, so pointers into the mapping stay
            // valid and the repeated access succeeds.
            void *zeros = ::mmap(base, slot.size, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros == MAP_FAILED) {
                return false;
            }
            slot.cut = 1;
            return true;
        }
    }
    return false;
}
