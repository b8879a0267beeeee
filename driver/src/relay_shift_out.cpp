#include "relay_shift_out.h"

#include "board/board_facts.h"
#include "driver/platform/platform.h"

namespace
{

// One bit: data on the line with the clock raised, then the clock lowered
// with the data left on the line.
void shift_bit(unsigned bit)
{
    port_out8(PORT_RELAY, static_cast<std::uint8_t>(bit | RELAY_LINE_IDLE | RELAY_LINE_CLOCK));
    port_out8(PORT_RELAY, static_cast<std::uint8_t>(bit | RELAY_LINE_IDLE));
}

} // namespace

void relay_shift_out(void)
{
    const std::uint8_t high = bda_read8(BDA_RELAY_SHADOW_HI);
    port_out8(PORT_RELAY, RELAY_LINE_IDLE);
    for (int bit = 3; bit >= 0; --bit) { // relays 19..16; bits 4..7 are not ours
        shift_bit((high >> bit) & 1u);
    }
    const std::uint16_t low = bda_read16(BDA_RELAY_SHADOW_LO);
    bda_write8(BDA_RELAY_SHIFT_BUSY, 1);
    for (int bit = 15; bit >= 0; --bit) { // relays 15..0
        shift_bit((low >> bit) & 1u);
    }
    port_out8(PORT_RELAY, RELAY_LINE_LATCH);
    port_out8(PORT_RELAY, RELAY_LINE_IDLE);
    bda_write8(BDA_RELAY_SHIFT_BUSY, 0);
}
