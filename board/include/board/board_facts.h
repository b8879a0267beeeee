/* Tovrik board: every fact of the board, in one place.  The port map, the
 * lines of the relay port, the BIOS-data-area locations of the relay shadow,
 * the converter's scale and the thermistor's channel.  The counts of relays,
 * inputs and channels and the driver's version belong to the installed
 * header tovrik_board.h, the lowest of the public headers, which this one
 * is built on; they are used from here by the same names.
 *
 * The board sits at the fixed base 0x600; nothing configures another base. */
#ifndef TOVRIK_BOARD_FACTS_H
#define TOVRIK_BOARD_FACTS_H

#include <stdint.h>

#include <tovrik_board.h> /* DRIVER_VERSION, RELAY_COUNT, DIGITAL_INPUTS, ANALOG_CHANNELS */

enum {
    IO_BASE = 0x600,
    PORT_INPUT_SELECT = 0x600, /* byte write: digital input group 0..7 */
    PORT_INPUT_DATA = 0x601,   /* byte read: the four inputs of the group */
    PORT_ADC = 0x602,          /* byte write: channel, starts a conversion;
                                  word read (0x602, 0x603): status and result */
    PORT_RELAY = 0x604,        /* byte write: relay shift-register lines */
    PORT_CONTROL = 0x606,      /* byte read/write: board control register */
    IO_PORT_COUNT = 8,         /* 0x600..0x607; 0x605 and 0x607 are never used */
    IO_LAST_PORT = IO_BASE + IO_PORT_COUNT - 1
};

/* Offsets in the BIOS data area (segment 0x0040) that hold the relay shadow. */
enum {
    BDA_SIZE = 256,
    BDA_RELAY_SHADOW_LO = 0xB0, /* 16 bits: relays 0..15 */
    BDA_RELAY_SHADOW_HI = 0xB2, /* bits 0..3: relays 16..19; bits 4..7 not ours */
    BDA_RELAY_SHIFT_BUSY = 0xB3 /* 1 while the low 16 relay bits are shifted out */
};

enum {
    CONTROL_KEEP_BITS = 0x30, /* bits the board keeps through io_init */
    CONTROL_INIT_BITS = 0x4D, /* bits io_init sets */
    ADC_SETTLE_CODE = 0x0E,   /* converter code io_init requests (no channel) */
    ADC_BUSY = 0x80,          /* high byte of the converter word while busy */
    ADC_SETTLE_BUSY = 0x8000  /* bit io_init waits on */
};

/* Relay port lines.  The shift register takes the data line on the rising
 * edge of the clock line and latches its bits onto the relays on the rising
 * edge of the latch line (active low); bit 3 is driven 1 in every write.
 * Only 0x0C..0x0F and 0x08 ever reach the port. */
enum {
    RELAY_LINE_DATA = 0x01,       /* bit 0: the bit being shifted in */
    RELAY_LINE_CLOCK = 0x02,      /* bit 1: shift clock */
    RELAY_LINE_LATCH_HIGH = 0x04, /* bit 2: latch line, high while not latching */
    RELAY_LINE_ALWAYS = 0x08,     /* bit 3: always 1 */
    /* 0x0C: data 0, clock low, latch high: the lines between writes */
    RELAY_LINE_IDLE = RELAY_LINE_ALWAYS | RELAY_LINE_LATCH_HIGH,
    /* 0x08: the one write with the latch line low */
    RELAY_LINE_LATCH = RELAY_LINE_ALWAYS,
    RELAY_TRANSFER_WRITES = 43
};

/* Upper bound on the reads of one converter wait.  A real conversion ends
 * within a few dozen reads; 10000 reads at about 1 us per ISA access is about
 * 10 ms, so a dead or missing converter cannot hang a caller.  The installed
 * header tovrik.h, which does not include this one, quotes the number. */
enum { ADC_WAIT_READS = 10000 };

/* Converter counts per volt on every analog channel (signed 16-bit counts). */
enum { COUNTS_PER_VOLT = 819 };

/* A converter word in volts: the word read as a signed 16-bit count, over
 * COUNTS_PER_VOLT, in double precision.  The one scaling that the driver's
 * tovrik_volts, the console's table and the tools all show. */
static inline double count_to_volts(uint16_t word)
{
    return (double)(int16_t)word / (double)COUNTS_PER_VOLT;
}

/* The analog channel the thermistor sits on: the last one. */
enum { THERMISTOR_CHANNEL = ANALOG_CHANNELS - 1 };

#endif /* TOVRIK_BOARD_FACTS_H */
