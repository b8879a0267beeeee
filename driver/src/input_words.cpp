// tovrik_input, tovrik_inputs and tovrik_channels: the input reads for a
// caller that pays for every call into the library (a script through an
// interpreter's foreign-function layer), each with the lost-board check
// that tovrik_check would be a second call for.  The port traffic is the
// single operations' own, in their order; nothing is cached or combined.
#include <tovrik.h>

#include "cores.h"
#include "driver/platform/board_claim.h"

namespace
{

// -1 once the board was lost under this program; the reason is
// tovrik_check's to give.
int lost_result(void)
{
    return board_lost(nullptr, 0) == 0 ? 0 : -1;
}

} // namespace

extern "C" int tovrik_input(uint16_t input)
{
    const std::uint16_t level = digital_in_core(input);
    return lost_result() == 0 ? level : -1;
}

extern "C" int tovrik_inputs(uint32_t *word)
{
    std::uint32_t bits = 0;
    for (unsigned n = 0; n < DIGITAL_INPUTS; ++n) {
        bits |= static_cast<std::uint32_t>(digital_in_core(static_cast<std::uint16_t>(n))) << n;
    }
    *word = bits;
    return lost_result();
}

extern "C" int tovrik_channels(uint16_t counts[ANALOG_CHANNELS])
{
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        counts[channel] = analog_in_core(static_cast<std::uint16_t>(channel));
    }
    return lost_result();
}
