// tovrik_set_relays: the whole relay shadow written at once and sent in the
// one transfer that relay_set ends in, for programs that switch many relays.
#include <tovrik.h>

#include "board/board_facts.h"
#include "driver/platform/platform.h"
#include "driver/src/relay_shift_out.h"

extern "C" void tovrik_set_relays(uint32_t relays)
{
    // Bits 4..7 of the high byte are not relay bits: kept as they were.
    const std::uint8_t high = bda_read8(BDA_RELAY_SHADOW_HI);
    bda_write8(BDA_RELAY_SHADOW_HI,
               static_cast<std::uint8_t>((high & 0xF0u) | ((relays >> 16) & 0x0Fu)));
    bda_write16(BDA_RELAY_SHADOW_LO, static_cast<std::uint16_t>(relays & 0xFFFFu));
    relay_shift_out();
}
