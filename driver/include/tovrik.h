/* Tovrik board driver: the six board operations.
 *
 * Every operation takes one 16-bit word and yields one 16-bit word, through a
 * by-value entry under its own name or a by-reference entry (suffix _ref) that
 * passes the caller's variable in, overwrites it with the result and returns
 * that result too.  No operation reports an error: an argument out of range
 * makes the operation do nothing and hand the argument back.
 *
 * Every board access is one fresh access to the board, made when called and
 * in the order of the calls; nothing is cached.  The relay state lives in the
 * machine's shared BIOS data area, not in the program, so it outlives a run
 * and is shared by every program that uses this driver.
 *
 * Usable from C and C++.  Link with libtovrik (a real board) or libtovrik-sim
 * (the simulated board).  With libtovrik, the first board operation of a
 * program checks the ports; when it cannot use them it prints why on stderr
 * and exits with status 1.  With libtovrik-sim, the first operation maps the
 * simulated board's state file, and likewise exits 1 when it cannot. */
#ifndef TOVRIK_H
#define TOVRIK_H

#include <stdint.h>

#if defined(__GNUC__)
#define TOVRIK_API __attribute__((visibility("default")))
#else
#define TOVRIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DRIVER_VERSION = 12, /* version 1.2: major = value / 10, minor = value % 10 */
    RELAY_COUNT = 20,    /* relays 0..19 */
    DIGITAL_INPUTS = 32, /* inputs 0..31 */
    ANALOG_CHANNELS = 11 /* channels 0..10; channel 10 carries the thermistor */
};

/* Returns DRIVER_VERSION whatever the argument; touches nothing. */
TOVRIK_API uint16_t io_version(uint16_t ignored);
TOVRIK_API uint16_t io_version_ref(uint16_t *ignored);

/* Sets the control register and runs one settling conversion; returns the
 * argument unchanged.  Leaves the relays and the relay shadow alone.  A
 * converter whose bit 15 never clears (an empty slot reads 0xFFFF) ends the
 * wait after 10000 reads, about 10 ms on the board's bus (ADC_WAIT_READS in
 * the driver's port map); io_init then returns as usual. */
TOVRIK_API uint16_t io_init(uint16_t ignored);
TOVRIK_API uint16_t io_init_ref(uint16_t *ignored);

/* Switches relay n (0..19) on or off in the shared relay shadow and sends all
 * 20 relay bits to the board.  n >= 20 (unsigned) does nothing.  Returns n. */
TOVRIK_API uint16_t relay_set(uint16_t relay);
TOVRIK_API uint16_t relay_set_ref(uint16_t *relay);
TOVRIK_API uint16_t relay_clear(uint16_t relay);
TOVRIK_API uint16_t relay_clear_ref(uint16_t *relay);

/* Reads digital input n mod 32; returns 0 or 1 exactly as the board shows it. */
TOVRIK_API uint16_t digital_in(uint16_t input);
TOVRIK_API uint16_t digital_in_ref(uint16_t *input);

/* Converts channel n (0..10) twice and returns the second 16-bit reading,
 * unmasked and unscaled (819 counts per volt, signed).  A channel above 10
 * (unsigned) touches no port and is returned unchanged.  A converter that
 * never finishes costs at most 10000 reads per wait (ADC_WAIT_READS), two
 * waits per call; the word returned then has the busy high byte 0x80, which
 * no finished conversion has. */
TOVRIK_API uint16_t analog_in(uint16_t channel);
TOVRIK_API uint16_t analog_in_ref(uint16_t *channel);

#ifdef __cplusplus
}
#endif

#endif /* TOVRIK_H */
