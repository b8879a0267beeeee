#include "driver/platform/hardware/claim_sequence.h"

#include "driver/platform/hardware/claim_decision.h"

#include <cerrno>
#include <cstdio>

namespace
{

// Large enough for /proc/ioports of a big machine; the board's range sits
// near the start of the list, so a cut at the end cannot hide its claimer.
char ioports_text[32768];
char lockdown_text[256];
char holder_text[64];

} // namespace

int claim_with(const ClaimOps *ops, BoardPlaces *places, char *message, std::size_t size)
{
    struct stat dir {
    };
    const int dir_error = ops->inspect(ops->places->group_dir, &dir);
    *places = choose_board_places(ops->places, dir_error, &dir);

    ClaimFacts facts{};
    facts.lock_path = places->lock_path;
    facts.lock_in_group_dir = places->group_shared;

    facts.ports_error = ops->grant_ports();
    if (facts.ports_error == EPERM)
        facts.rawio_unreachable = ops->rawio_unreachable();
    facts.lockdown = ops->read_text(ops->lockdown_path, lockdown_text, sizeof lockdown_text) >= 0
                         ? lockdown_text
                         : nullptr;
    facts.ioports = ops->read_text(ops->ioports_path, ioports_text, sizeof ioports_text) >= 0
                        ? ioports_text
                        : nullptr;
    // Without the ports there is nothing to hold.
    if (facts.ports_error == 0) {
        facts.hold_error =
            places->group_shared
                ? ops->take_hold(places->lock_path, 0660, places->group, &facts.holder_pid)
                : ops->take_hold(places->lock_path, 0644, static_cast<gid_t>(-1),
                                 &facts.holder_pid);
    }
    if (facts.hold_error != 0 && facts.holder_pid > 0) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/comm", facts.holder_pid);
        if (ops->read_text(path, holder_text, sizeof holder_text) >= 0)
            facts.holder_name = holder_text;
    }

    const int result = decide_claim(&facts, message, size);
    if (result != 0) {
        if (facts.ports_error == 0 && facts.hold_error == 0)
            ops->give_hold();
    }
    return result;
}

void release_with(const ClaimOps *ops)
{
    ops->give_hold();
}
