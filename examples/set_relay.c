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
    const uint16_t version = io_version(0);

    io_init(0);
    relay_set(5);
    printf("driver %d.%d: relay 5 is on, input 0 reads %d\n", version / 10, version % 10,
           digital_in(0));
    return 0;
}
