// tovrik_set_relays: many relays switched in one read-modify-write of the
// shadow and sent in the one transfer that relay_set ends in, under the
// board-wide lock as relay_set is.
#include <tovrik.h>

#include "board/board_facts.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"
#include "relay_shift_out.h"

extern "C" void tovrik_set_relays(uint32_t mask, uint32_t relays)
{
    if (!board_lock_relays()) {
        return;
    }
    // Bits 4..7 of the high byte are not relay bits: kept as they were.
    const std::uint32_t keep = ~mask;
    const std::uint8_t high = bda_read8(BDA_RELAY_SHADOW_HI);
    bda_write8(BDA_RELAY_SHADOW_HI, static_cast<std::uint8_t>((high & ((keep >> 16) | 0xF0u)) |
                                                              ((relays & mask) >> 16 & 0x0Fu)));
    const std::uint16_t low = bda_read16(BDA_RELAY_SHADOW_LO);
    bda_write16(BDA_RELAY_SHADOW_LO,
                static_cast<std::uint16_t>((low & keep) | (relays & mask & 0xFFFFu)));
    relay_shift_out();
    board_unlock();
}
