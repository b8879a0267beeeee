// One pass of the status block.  Line 10 goes out through standard output up
// to the relay digits, which are put straight into the screen at the cursor.
// On a terminal both join the same pass in the order written, so the relay
// digits land in columns 35-54 after the inputs (console_services.h).
// The eleven channel lines can grow and shrink with their values, so each
// ends with erase-to-end-of-line: nothing of a longer line drawn before is
// left beyond its end to be read as digits.
#include "status_block.h"

#include <tovrik.h>

#include "board/board_facts.h"
#include "console_services.h"
#include "thermo/thermo.h"

namespace
{

constexpr int ESC = 27;

void draw_inputs_and_relays(std::uint32_t relay_mirror)
{
    for (int input = DIGITAL_INPUTS - 1; input >= 0; --input) {
        const std::uint16_t state = digital_in(static_cast<std::uint16_t>(input));
        console_printf("%c", state > 0 ? '1' : '0');
    }
    console_printf("  ");
    for (int relay = RELAY_COUNT - 1; relay >= 0; --relay) {
        console_direct_char(((relay_mirror >> relay) & 1u) != 0 ? '1' : '0');
    }
}

// Writes the channel table and returns the voltage of the last channel,
// where the thermistor sits.  That line goes on with the temperature, so its
// erase comes after that.
static_assert(THERMISTOR_CHANNEL == ANALOG_CHANNELS - 1, "the table ends with the thermistor");
double draw_channels(void)
{
    console_printf("\n\nCh  Counts  Volts");
    double volts = 0.0;
    for (int channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        // The count is signed: a word with bit 15 set shows as negative.
        const auto count =
            static_cast<std::int16_t>(analog_in(static_cast<std::uint16_t>(channel)));
        volts = count_to_volts(static_cast<std::uint16_t>(count));
        if (channel < ANALOG_CHANNELS - 1) {
            console_printf("\n%2d    %4d  %5.3f%c[K", channel, count, volts, ESC);
        } else {
            console_printf("\n%2d    %4d  %5.3f", channel, count, volts);
        }
    }
    return volts;
}

} // namespace

void draw_status_block(std::uint32_t relay_mirror)
{
    draw_inputs_and_relays(relay_mirror);
    const double thermistor_volts = draw_channels();
    console_printf("  %6.2f degC%c[K\n", to_celsius(static_cast<float>(thermistor_volts)), ESC);
    // 14 line feeds above leave the cursor at column 1 of line 24; back to
    // column 1 of line 10.
    console_printf("%c[80D", ESC);
    console_printf("%c[14A", ESC);
}
