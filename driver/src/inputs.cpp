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

std::uint16_t digital_in_locked(std::uint16_t input)
{
    const unsigned i = input & 0x1Fu;
    port_out8(PORT_INPUT_SELECT, static_cast<std::uint8_t>(i >> 2));
    const std::uint8_t group = port_in8(PORT_INPUT_DATA);
    return static_cast<std::uint16_t>((group >> (i & 3u)) & 1u);
}

std::uint16_t analog_in_locked(std::uint16_t channel)
{
    // The first conversion settles the channel; only the second is returned,
    // and from a read of its own after the wait.
    port_out8(PORT_ADC, static_cast<std::uint8_t>(channel));
    wait_for_converter();
    port_out8(PORT_ADC, static_cast<std::uint8_t>(channel));
    wait_for_converter();
    return port_in16(PORT_ADC);
}

std::uint16_t digital_in_core(std::uint16_t input)
{
    if (!board_lock()) {
        return 0; // the program gave up waiting for the board
    }
    const std::uint16_t level = digital_in_locked(input);
    board_unlock();
    return level;
}

std::uint16_t analog_in_core(std::uint16_t channel)
{
    if (channel > ANALOG_CHANNELS - 1) {
        return channel;
    }
    if (!board_lock()) {
        return 0;
    }
    const std::uint16_t count = analog_in_locked(channel);
    board_unlock();
    return count;
}
