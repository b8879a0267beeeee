// relay_set and relay_clear: one read-modify-write of the shared shadow, then
// the whole shadow goes to the board, also when the relay already had that
// state; both under the board-wide lock, so no other program's relay is lost
// between the read and the write.  While another program holds relay
// control the operation does nothing.
#include "board/board_facts.h"
#include "cores.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"
#include "relay_masks.h"
#include "relay_shift_out.h"
#include <tovrik.h>

std::uint16_t relay_set_core(std::uint16_t relay)
{
    if (relay >= RELAY_COUNT || !board_lock_relays()) {
        return relay;
    }
    if (relay < 16) {
        bda_write16(BDA_RELAY_SHADOW_LO,
                    static_cast<std::uint16_t>(bda_read16(BDA_RELAY_SHADOW_LO) | set_masks[relay]));
    } else {
        bda_write8(BDA_RELAY_SHADOW_HI, static_cast<std::uint8_t>(bda_read8(BDA_RELAY_SHADOW_HI) |
                                                                  (set_masks[relay - 16] & 0xFF)));
    }
    relay_shift_out();
    board_unlock();
    return relay;
}

std::uint16_t relay_clear_core(std::uint16_t relay)
{
    if (relay >= RELAY_COUNT || !board_lock_relays()) {
        return relay;
    }
    if (relay < 16) {
        bda_write16(BDA_RELAY_SHADOW_LO, static_cast<std::uint16_t>(
                                             bda_read16(BDA_RELAY_SHADOW_LO) & clear_masks[relay]));
    } else {
        // The low byte of the mask has bits 4..7 set, so only the relay bit changes.
        bda_write8(BDA_RELAY_SHADOW_HI,
                   static_cast<std::uint8_t>(bda_read8(BDA_RELAY_SHADOW_HI) &
                                             (clear_masks[relay - 16] & 0xFF)));
    }
    relay_shift_out();
    board_unlock();
    return relay;
}
