// tovrik_relays: the relay shadow read back, as every program using the
// driver last left it.
#include <tovrik.h>

#include "board/board_facts.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"

extern "C" uint32_t tovrik_relays(void)
{
    // Under the lock: never a shadow half-way through another's change.
    if (!board_lock()) {
        return 0; // the program gave up waiting for the board
    }
    const std::uint32_t low = bda_read16(BDA_RELAY_SHADOW_LO);
    const std::uint32_t high = bda_read8(BDA_RELAY_SHADOW_HI);
    board_unlock();
    // Bits 4..7 of the high byte are not relay bits.
    return (low | (high << 16)) & ((1u << RELAY_COUNT) - 1u);
}
