/* Tovrik simulated board: the world's side of it, for tests and scripts.
 *
 * Exported by libtovrik-sim only, beside the calls of tovrik.h.  Where a
 * program drives the simulated board through tovrik.h, these calls play the
 * bench around it: they set what the inputs and channels show, make a fault,
 * read back the relays the board latched and the relay transfers it saw, and
 * power the board up afresh, as the control panel tovrik-sim does.  Each is a
 * few stores into the board's shared state, seen by the board's next access,
 * so they work while any program (this one too) uses the board.
 *
 * Errors as tovrik.h's (tovrik(3), ERRORS): a call that can fail returns -1
 * (tovrik_sim_open: NULL) and sets errno, with a one-line reason in why
 * (NUL-terminated, cut to size; nothing written when why is NULL or size is
 * 0); a call that succeeds returns 0 and leaves errno alone.  EINVAL is a
 * bad argument, with tovrik-sim's own words and ranges ("channel 11 is out
 * of range 0..10"), and changes nothing; EBUSY is a reset refused; any
 * other value of tovrik.h's list is a state file that cannot be used, named
 * in the reason.  The calls without an error result cannot fail. */
#ifndef TOVRIK_SIM_H
#define TOVRIK_SIM_H

#include <stddef.h>
#include <stdint.h>

#include <tovrik_board.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One opened state file. */
typedef struct tovrik_sim tovrik_sim;

/* Opens the simulated board's state file for control: path, or with NULL the
 * file this library's board uses ($TOVRIK_SIM_STATE when set and not empty,
 * else the default place).  A missing file is created in power-on state.
 * Returns NULL, with the reason in why, for a file that is refused: errno
 * ELOOP a symbolic link, EPERM another user's, EINVAL not a regular file or
 * the wrong size, magic or version, EACCES, ENOENT, ENAMETOOLONG as for
 * tovrik_open; ENOMEM no memory for the handle. */
TOVRIK_API tovrik_sim *tovrik_sim_open(const char *path, char *why, size_t size);

/* Unmaps the state file; the board keeps what was set.  NULL does nothing. */
TOVRIK_API void tovrik_sim_close(tovrik_sim *sim);

/* Digital input `input` (0..31) at level 0 or 1 (any other level is 1).
 * errno: EINVAL for the input number. */
TOVRIK_API int tovrik_sim_set_input(tovrik_sim *sim, long input, int level, char *why, size_t size);

/* All 32 inputs at once, bit n = input n; the inputs as set, likewise. */
TOVRIK_API void tovrik_sim_set_inputs(tovrik_sim *sim, uint32_t bits);
TOVRIK_API uint32_t tovrik_sim_inputs(tovrik_sim *sim);

/* The word channel 0..10 converts to: a signed count -32768..32767 or the
 * 16-bit word 0..65535 itself.  errno: EINVAL for the channel or count. */
TOVRIK_API int tovrik_sim_set_count(tovrik_sim *sim, long channel, long count, char *why,
                                    size_t size);

/* The count nearest `volts` at 819 counts per volt; the count set goes to
 * *count when count is not NULL.  errno: EINVAL for the channel, or volts
 * that are no number or do not fit a count. */
TOVRIK_API int tovrik_sim_set_volts(tovrik_sim *sim, long channel, double volts, int16_t *count,
                                    char *why, size_t size);

/* Channel 10 at the count whose shown temperature comes nearest degc (above
 * -40 up to 125); the count goes to *count and what it shows, in degC as
 * the console shows it, to *shows (each when not NULL).  errno: EINVAL for
 * degc that is no number or is outside the table. */
TOVRIK_API int tovrik_sim_set_celsius(tovrik_sim *sim, double degc, int16_t *count, double *shows,
                                      char *why, size_t size);

/* A fault by tovrik-sim's word: "none", "no-board" (every input reads 1,
 * every count -1) or "adc-stuck" (counts read -32768).  errno: EINVAL for
 * any other word, or NULL. */
TOVRIK_API int tovrik_sim_set_fault(tovrik_sim *sim, const char *fault, char *why, size_t size);

/* The 20 relays as the board latched them, bit n = relay n (not the relay
 * shadow: what the shift register last put on the outputs). */
TOVRIK_API uint32_t tovrik_sim_latched_relays(tovrik_sim *sim);

/* One relay transfer the board saw: the relays on after its latch. */
struct tovrik_sim_transfer {
    uint32_t relays_on;    /* bit n = relay n */
    uint32_t relays_known; /* relays 0..relays_known-1 are sure; 20 unless cut */
    int32_t writes;        /* relay-port writes, 43 in a whole transfer */
    int32_t departures;    /* departures from the relay port's protocol */
};

/* The number of the next relay-port write the board will record (1 before
 * the first ever): a `from` that reads the transfers still to come. */
TOVRIK_API uint64_t tovrik_sim_relay_mark(tovrik_sim *sim);

/* The whole transfers among the relay-port writes from number *from on that
 * the board's relay ring still holds, oldest first, at most max of them into
 * out.  Returns how many; *from moves past the last write of the last one
 * returned, so that the next call reads on from there (a transfer still
 * under way is left for it). */
TOVRIK_API size_t tovrik_sim_relay_transfers(tovrik_sim *sim, uint64_t *from,
                                             struct tovrik_sim_transfer *out, size_t max);

/* Powers the board up afresh, as `tovrik-sim reset`: inputs, counts and
 * fault to 0 / none, registers, relays and the BIOS data area cleared.
 * While programs use the board (this one too) the reset is refused (-1,
 * errno EBUSY, "cannot reset: the simulated board is used by ...") unless
 * force is not 0. */
TOVRIK_API int tovrik_sim_reset(tovrik_sim *sim, int force, char *why, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* TOVRIK_SIM_H */
