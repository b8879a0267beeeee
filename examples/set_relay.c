/* Switches relay 5 of a Tovrik board on.
 *
 *   cc set_relay.c $(pkg-config --cflags --libs tovrik-sim) -o set_relay
 *
 * links it with the simulated board (its state file is $TOVRIK_SIM_STATE);
 * with `pkg-config tovrik` instead it drives a real board. */
#include <stdio.h>
#include <tovrik.h>

int main(void)
{
    char why[512];
    if (tovrik_open(why, sizeof why) != 0) {
        fprintf(stderr, "set_relay: %s\n", why);
        return 1;
    }
    io_init(0);
    relay_set(5);
    printf("relays on: 0x%05X; input 0 reads %d; channel 3 reads %.3f V\n",
           (unsigned)tovrik_relays(), digital_in(0), tovrik_volts(analog_in(3)));
    tovrik_close();
    return 0;
}
