// digital_in and analog_in: the board's input reads.  Neither keeps state.
#include "board/board_facts.h"
#include "cores.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"
#include <tovrik.h>

namespace
{

// Polls the converter until the high byte of its word is not exactly ADC_BUSY
// (0x81..0xFF end the wait too), for at most ADC_WAIT_READS reads.  When the
// bound runs out the caller goes on as if the conversion had ended.
void wait_for_converter(void)
{
    for (int reads = 0; reads < ADC_WAIT_READS; ++reads) {
        if ((port_in16(PORT_ADC) >> 8) != ADC_BUSY) {
            return;
        }
    }
}

} // namespace

std::uint16_t digital_in_core(std::uint16_t input)
{
    const unsigned i = input & 0x1Fu;
    board_lock();
    port_out8(PORT_INPUT_SELECT, static_cast<std::uint8_t>(i >> 2));
    const std::uint8_t group = port_in8(PORT_INPUT_DATA);
    board_unlock();
    return static_cast<std::uint16_t>((group >> (i & 3u)) & 1u);
}

std::uint16_t analog_in_core(std::uint16_t channel)
{
    if (channel > ANALOG_CHANNELS - 1) {
        return channel;
    }
    // The first conversion settles the channel; only the second is returned,
    // and from a read of its own after the wait.
    board_lock();
    port_out8(PORT_ADC, static_cast<std::uint8_t>(channel));
    wait_for_converter();
    port_out8(PORT_ADC, static_cast<std::uint8_t>(channel));
    wait_for_converter();
    const std::uint16_t count = port_in16(PORT_ADC);
    board_unlock();
    return count;
}
