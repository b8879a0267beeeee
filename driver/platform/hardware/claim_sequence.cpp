#include "driver/platform/hardware/claim_sequence.h"

#include "driver/platform/hardware/claim_decision.h"

#include <cerrno>

namespace
{

// Large enough for /proc/ioports of a big machine; the board's range sits
// near the start of the list, so a cut at the end cannot hide its claimer.
char ioports_text[32768];
char lockdown_text[256];

} // namespace

int claim_with(const ClaimOps *ops, BoardPlaces *places, char *message, std::size_t size)
{
    struct stat dir {
    };
    const int dir_error = ops->inspect(ops->places->group_dir, &dir);
    *places = choose_board_places(ops->places, dir_error, &dir);

    ClaimFacts facts{};

    facts.ports_error = ops->grant_ports();
    if (facts.ports_error == EPERM)
        facts.rawio_unreachable = ops->rawio_unreachable();
    facts.lockdown = ops->read_text(ops->lockdown_path, lockdown_text, sizeof lockdown_text) >= 0
                         ? lockdown_text
                         : nullptr;
    facts.ioports = ops->read_text(ops->ioports_path, ioports_text, sizeof ioports_text) >= 0
                        ? ioports_text
                        : nullptr;
    return decide_claim(&facts, message, size);
}

void release_with(const ClaimOps *) {}
