/* Tovrik board: the facts of the card that every program using it shares,
 * and the mark of the library's exported calls.  The lowest of the public
 * headers: <tovrik.h> (the driver's calls) and <tovrik_sim.h> (the simulated
 * board's control calls) are built on it, and it includes nothing of ours.
 * Usable from C and C++. */
#ifndef TOVRIK_BOARD_H
#define TOVRIK_BOARD_H

#if defined(__GNUC__)
#define TOVRIK_API __attribute__((visibility("default")))
#else
#define TOVRIK_API
#endif

enum {
    DRIVER_VERSION = 12, /* version 1.2: major = value / 10, minor = value % 10 */
    RELAY_COUNT = 20,    /* relays 0..19 */
    DIGITAL_INPUTS = 32, /* inputs 0..31 */
    ANALOG_CHANNELS = 11 /* channels 0..10; channel 10 carries the thermistor */
};

#endif /* TOVRIK_BOARD_H */
