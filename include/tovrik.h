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
 * (the simulated board).
 *
 * Sharing: any number of programs use one board at once (the console, the
 * tools, scripts, any program linking the library), and each operation runs
 * whole under a board-wide lock: no other program's access comes between two
 * of its accesses, and the relay shadow's read-modify-write loses no other
 * program's relay.  A program that dies inside an operation does not leave
 * the board locked.  A program may claim relay control for a while
 * (tovrik_control); nothing takes it by default.
 *
 * A program claims the board with tovrik_open, which reports a refusal and
 * leaves the decision to the program.  A program that never calls
 * tovrik_open claims it on its first board operation instead; when that is
 * refused (libtovrik: no permission for the ports, kernel lockdown, a kernel
 * driver on them, a relay state that is not the board's; libtovrik-sim: a
 * state file that cannot be used) the operation prints one line saying why
 * on stderr and ends the process with exit status 1.
 *
 * A lost board (libtovrik-sim: the state file cut short, removed, replaced
 * or written over while in use) ends a program that never called
 * tovrik_open the same way.  One that called it is never ended: the
 * operations go on as on an empty slot (inputs read 1, counts -1, relays
 * latch nothing) and tovrik_check tells the loss.
 *
 * Errors (tovrik(3), ERRORS): every call below that can fail returns -1
 * (tovrik_users: 0) and sets errno to the kind of failure; one that takes a
 * buffer (why, size) also writes the one-line reason there.  A call that
 * succeeds leaves errno alone.  The six operations, tovrik_relays,
 * tovrik_set_relays and the calls without a result report no failure and
 * promise nothing about errno.  The values, the same from both libraries:
 *   EPERM, EACCES  no permission: for the ports (no root, no CAP_SYS_RAWIO,
 *                  the kernel's lockdown), the relay state or the state file
 *                  (another user's, or of the wrong group or mode)
 *   ENOSYS         a kernel without I/O port access
 *   EBUSY          taken: a kernel driver claims the ports, or another
 *                  program holds relay control
 *   EINVAL         a relay state or state file that is not one: not a
 *                  regular file, the wrong size, magic or layout version
 *   ELOOP          the relay state or state file is a symbolic link
 *   ENOENT         a folder on the state file's path is missing
 *   ENAMETOOLONG   the state file's path is too long
 *   ESTALE         the board was lost (libtovrik-sim)
 *   any other      what the system answered, named in the reason (ENOSPC,
 *                  ENOMEM, ...) */
#ifndef TOVRIK_H
#define TOVRIK_H

#include <stddef.h>
#include <stdint.h>

/* DRIVER_VERSION, RELAY_COUNT, DIGITAL_INPUTS, ANALOG_CHANNELS, TOVRIK_API */
#include <tovrik_board.h>

#ifdef __cplusplus
extern "C" {
#endif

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

/* Claims the board for this program: on a real board the checks of the
 * ports and the shared relay state, on the simulated board its state file;
 * then enters the program among the board's users (tovrik_users).  Other
 * programs using the board never make it fail.  Returns 0, or -1 with a
 * one-line reason in why (NUL-terminated, cut to size; nothing is written
 * when why is NULL or size is 0), such as "cannot use the board's I/O ports
 * 0x600-0x607: ...".  The reason carries no program name: the caller prints
 * it after its own.  Never prints and never exits.
 * After it the six operations run without the claim on first access.  Once
 * claimed, another tovrik_open returns 0 and changes nothing (one
 * tovrik_close gives the claim back).  After a refusal, a board operation
 * makes the claim on first access as without tovrik_open.
 * errno: any of the list above; ESTALE while a lost board is still claimed
 * (until tovrik_close). */
TOVRIK_API int tovrik_open(char *why, size_t size);

/* Gives the claim back (the program leaves the users, and its relay control
 * ends); nothing when the board is not claimed.  Done at exit too after
 * tovrik_open.  A board operation after it claims the board again on its
 * first access. */
TOVRIK_API void tovrik_close(void);

/* After tovrik_open: 0 while the board is there, or -1 with a one-line
 * reason in why (as tovrik_open writes it) once it was lost, such as
 * "simulated board state file /tmp/b.state: cut short while in use; ...".
 * The loss is kept until the next claim: until tovrik_close, tovrik_open
 * returns -1 with the same reason; after it, tovrik_open claims the board
 * afresh.  Cheap enough to call after every operation: it
 * looks at the board's state file at most four times a second and makes no
 * port access.  On a board never claimed, or a real one, 0.  Never prints and
 * never exits.  errno: ESTALE. */
TOVRIK_API int tovrik_check(char *why, size_t size);

/* Reads for a caller that pays for every call into the library (a script
 * through an interpreter's foreign-function layer): each makes exactly the
 * port traffic of the single operations named, in that order, and answers
 * tovrik_check's question in the same call: -1 once the board was lost
 * (tovrik_check then gives the reason; what was read is the empty slot's),
 * 0 on a board never claimed or a real one.
 *
 * tovrik_input: digital_in(input), 0 or 1; or -1.
 * tovrik_inputs: digital_in(0), digital_in(1), ... digital_in(31) into *word,
 * bit n = input n; 0 or -1.
 * tovrik_channels: analog_in(0), ... analog_in(10) into counts[0..10]; 0 or
 * -1.
 * errno with -1: ESTALE.  A refused claim on first access ends the program
 * as for the six operations. */
TOVRIK_API int tovrik_input(uint16_t input);
TOVRIK_API int tovrik_inputs(uint32_t *word);
TOVRIK_API int tovrik_channels(uint16_t counts[ANALOG_CHANNELS]);

/* The 20 relay bits of the shared relay shadow, bit n = relay n: what the
 * board was last sent, by any program using the driver.  Reads the shadow
 * afresh (two accesses to the BIOS data area); no port is touched. */
TOVRIK_API uint32_t tovrik_relays(void);

/* Switches many relays at once: each relay n whose bit is 1 in `mask` takes
 * bit n of `relays` (1 on, 0 off), the others keep their state; bits 20 and
 * up are ignored.  One read-modify-write of the shadow (its high byte, bits
 * 4..7 kept, then its low word) and then the same transfer that relay_set
 * ends in, 43 writes to the relay port, relay 19 first; under the same
 * board-wide lock and relay control as relay_set (does nothing while
 * another program holds relay control).  A list of relays switched this way
 * costs one transfer instead of one per relay. */
TOVRIK_API void tovrik_set_relays(uint32_t mask, uint32_t relays);

/* A converter count in volts as the console shows it: the count read as a
 * signed 16-bit number, divided by 819.0 (counts per volt).  Touches
 * nothing. */
TOVRIK_API double tovrik_volts(uint16_t count);

/* Channel 10's count in degC as the console shows it: the thermistor's table
 * applied to tovrik_volts(count) in single precision.  From just above -40.0
 * up to 125.0, or TOVRIK_TEMP_INVALID outside the table (prints as 999.99).
 * Touches nothing. */
TOVRIK_API double tovrik_celsius(uint16_t count);

/* What tovrik_place tells. */
enum {
    TOVRIK_PLACE_BOARD = 0, /* "simulated board" or "real board" */
    TOVRIK_PLACE_WHERE = 1, /* "state file PATH" or "I/O ports 0x600-0x607" */
    TOVRIK_PLACE_STATE = 2, /* where the relay state lives, when the board has a
                               choice ("" on the simulated board) */
    TOVRIK_PLACE_FILE = 16  /* + n: the n-th file (from 0) holding the board's
                               own state */
};

/* Where the board this library drives lives, for a program that tells its
 * user so or must keep its own files off the board's: the text for `what`
 * (one of TOVRIK_PLACE_*), NUL-terminated and cut to size, such as "state
 * file /run/user/1000/tovrik-sim.state" or, for TOVRIK_PLACE_STATE on a real
 * board, "relay state /run/tovrik/relay-state, shared by the group tovrik".
 * TOVRIK_PLACE_FILE + n names the n-th file that keeps the board's own state
 * (the simulated board's state file; the real board's relay state, in every
 * place it can be kept): no output of a program may overwrite one.
 * Returns 0; or -1 with errno set: ENOENT for a file number past the last,
 * EINVAL for any other `what`, or the reason the place cannot be told, with
 * it as one line in text (an unusable TOVRIK_SIM_STATE, say).  Claims
 * nothing and touches no port. */
TOVRIK_API int tovrik_place(int what, char *text, size_t size);

/* The environment variables the library reads.
 * TOVRIK_RELAY_CONTROL: set by a holder of relay control to its pid for the
 * programs it starts, which then act for it (tovrik-io control -- COMMAND).
 * TOVRIK_BOARD_DIR (libtovrik): a folder of the user's own that keeps the
 * real board's relay state in place of the system's; tovrik-sim run points
 * it beside the simulated board. */
#define TOVRIK_RELAY_CONTROL_VARIABLE "TOVRIK_RELAY_CONTROL"
#define TOVRIK_BOARD_DIR_VARIABLE "TOVRIK_BOARD_DIR"

/* tovrik_celsius's answer outside the thermistor's table: compare with ==. */
#define TOVRIK_TEMP_INVALID 999.99f

/* One program using the board. */
struct tovrik_user {
    int32_t pid;
    char name[16]; /* its command name, NUL-terminated */
};

/* The programs using the board now (this one too once it claimed the board),
 * each with its pid and command name: up to max of them into users (which
 * may be NULL when max is 0).  Returns how many there are, which may be more
 * than max and is never 0 once the board is claimed (this program counts);
 * 0, with the claim's errno (as tovrik_open's), when the board cannot be
 * claimed.  A program that ended without giving the board back is not
 * listed.  Up to 64 are listed; more programs still use the board,
 * unlisted. */
TOVRIK_API size_t tovrik_users(struct tovrik_user *users, size_t max);

/* Claims relay control: while this program holds it, the relay_set and
 * relay_clear of every other program do nothing (they still read
 * everything), and tovrik_control_holder names this program to them.
 * Returns 0 (also when already held by this program), or -1 with a one-line
 * reason in why, such as "relay control is held by process 1234
 * (tovrik-io); wait until it ends, or end it".  Never prints, never exits.
 * errno: EBUSY while another program holds it; else the claim's, as
 * tovrik_open's.  Control ends with tovrik_release_control, tovrik_close or
 * the program. */
TOVRIK_API int tovrik_control(char *why, size_t size);
TOVRIK_API void tovrik_release_control(void);

/* The pid of another program holding relay control, with the one-line
 * refusal that a relay command of this program meets in why; 0 (why
 * untouched) when this program may switch relays; errno untouched either
 * way.  -1, with the reason in why and the claim's errno (as tovrik_open's),
 * when the board cannot be claimed to look: so a result other than 0 always
 * means a relay command of this program would not switch, with why saying
 * why. */
TOVRIK_API long tovrik_control_holder(char *why, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* TOVRIK_H */
