// io_version and io_init: the operations that concern the board as a whole.
#include "board/board_facts.h"
#include "cores.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"
#include <tovrik.h>

std::uint16_t io_version_core(std::uint16_t)
{
    return DRIVER_VERSION;
}

std::uint16_t io_init_core(std::uint16_t arg)
{
    if (!board_lock()) {
        return arg; // the program gave up waiting for the board
    }
    const std::uint8_t control = port_in8(PORT_CONTROL);
    port_out8(PORT_CONTROL,
              static_cast<std::uint8_t>((control & CONTROL_KEEP_BITS) | CONTROL_INIT_BITS));
    port_out8(PORT_ADC, ADC_SETTLE_CODE);
    // Settling wait on bit 15 alone; bounded so that an empty slot (every
    // read 0xFFFF) or a dead converter cannot hang start-up.
    for (int reads = 0; reads < ADC_WAIT_READS; ++reads) {
        if ((port_in16(PORT_ADC) & ADC_SETTLE_BUSY) == 0) {
            break;
        }
    }
    board_unlock();
    return arg;
}
