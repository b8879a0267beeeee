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

/* The driver's version and the board's counts as macros, usable in #if as
 * well as in code; the enum below gives the same numbers under the
 * driver's older names. */
#define TOVRIK_DRIVER_VERSION 12  /* version 1.2: major = value / 10, minor = value % 10 */
#define TOVRIK_RELAY_COUNT 20     /* relays 0..19 */
#define TOVRIK_DIGITAL_INPUTS 32  /* inputs 0..31 */
#define TOVRIK_ANALOG_CHANNELS 11 /* channels 0..10; channel 10 carries the thermistor */

enum {
    DRIVER_VERSION = TOVRIK_DRIVER_VERSION,
    RELAY_COUNT = TOVRIK_RELAY_COUNT,
    DIGITAL_INPUTS = TOVRIK_DIGITAL_INPUTS,
    ANALOG_CHANNELS = TOVRIK_ANALOG_CHANNELS
};

#endif /* TOVRIK_BOARD_H */
