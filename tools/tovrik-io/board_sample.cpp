/*
 * Reads the board through the driver, in parts or as one full sample whose time it leaves
 * untouched.
 */
#include "board_sample.h"

#include "board/board_facts.h"

namespace tovrik_io
{

std::uint32_t read_inputs()
{
    std::uint32_t inputs = 0;
    for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
        if (digital_in(static_cast<std::uint16_t>(input)) != 0) {
            // Input 5 sets bit 5, 0x20; the word has room for 32 inputs.
            inputs |= 1u << input;
        }
    }
    return inputs;
}

std::uint16_t read_count(std::uint16_t channel)
{
    return analog_in(channel);
}

BoardSample read_sample()
{
    BoardSample sample;
    sample.inputs = read_inputs();
    sample.relays = tovrik_relays();
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        sample.counts[channel] = read_count(static_cast<std::uint16_t>(channel));
        // Converted from the count just stored, not from a second reading, so that the two agree.
        sample.volts[channel] = tovrik_volts(sample.counts[channel]);
    }
    sample.celsius = tovrik_celsius(sample.counts[THERMISTOR_CHANNEL]);
    return sample;
}

} // namespace tovrik_io
