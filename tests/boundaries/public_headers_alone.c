/* Builds in C with nothing but the public headers' folder on the path: they
 * stand at the bottom and include nothing else of ours. */
#include <tovrik.h>
#include <tovrik_board.h>
#include <tovrik_sim.h>

int boundary_public_probe(void)
{
    return RELAY_COUNT + DIGITAL_INPUTS + ANALOG_CHANNELS + TOVRIK_PLACE_FILE;
}
