// board_claim and the gate: the one place that holds this process's claim on
// the board (the port grant, the lock and the mapped BIOS data area).
#include "driver/platform/board_claim.h"
#include "driver/platform/hardware/bda_file.h"
#include "driver/platform/hardware/board_gate.h"
#include "driver/platform/hardware/claim_sequence.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace
{

struct Claim {
    bool held;
    BdaMapping bda;
};
Claim claim;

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
    claim.held = true;
    return 0;
}

void board_release(void)
{
    if (!claim.held)
        return;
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
    char message[512];
    if (board_claim(message, sizeof message) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
        std::exit(1);
    }
}

volatile std::uint8_t *board_bda(void)
{
    board_gate();
    return claim.bda.base;
}
