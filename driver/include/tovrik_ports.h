/* Tovrik board: port map, BIOS-data-area locations and line values.
 * The board sits at the fixed base 0x600; nothing configures another base. */
#ifndef TOVRIK_PORTS_H
#define TOVRIK_PORTS_H

enum {
    IO_BASE = 0x600,
    PORT_INPUT_SELECT = 0x600, /* byte write: digital input group 0..7 */
    PORT_INPUT_DATA = 0x601,   /* byte read: the four inputs of the group */
    PORT_ADC = 0x602,          /* byte write: channel, starts a conversion;
                                  word read (0x602, 0x603): status and result */
    PORT_RELAY = 0x604,        /* byte write: relay shift-register lines */
    PORT_CONTROL = 0x606,      /* byte read/write: board control register */
    IO_PORT_COUNT = 8          /* 0x600..0x607; 0x605 and 0x607 are never used */
};

/* Offsets in the BIOS data area (segment 0x0040) that hold the relay shadow. */
enum {
    BDA_SIZE = 256,
    BDA_RELAY_SHADOW_LO = 0xB0,  /* 16 bits: relays 0..15 */
    BDA_RELAY_SHADOW_HI = 0xB2,  /* bits 0..3: relays 16..19; bits 4..7 not ours */
    BDA_RELAY_SHIFT_BUSY = 0xB3  /* 1 while the low 16 relay bits are shifted out */
};

enum {
    CONTROL_KEEP_BITS = 0x30, /* bits the board keeps through io_init */
    CONTROL_INIT_BITS = 0x4D, /* bits io_init sets */
    ADC_SETTLE_CODE = 0x0E,   /* converter code io_init requests (no channel) */
    ADC_BUSY = 0x80,          /* high byte of the converter word while busy */
    ADC_SETTLE_BUSY = 0x8000  /* bit io_init waits on */
};

/* Relay port lines: bit 0 data, bit 1 shift clock, bit 2 latch (active low),
 * bit 3 always 1.  Only 0x0C..0x0F and 0x08 ever reach the port. */
enum {
    RELAY_LINE_DATA = 0x01,
    RELAY_LINE_CLOCK = 0x02,
    RELAY_LINE_IDLE = 0x0C,   /* data 0, clock low, latch high */
    RELAY_LINE_LATCH = 0x08,  /* the one write with the latch line low */
    RELAY_TRANSFER_WRITES = 43
};

/* Upper bound on the reads of one converter wait.  A real conversion ends
 * within a few dozen reads; 10000 reads at about 1 us per ISA access is about
 * 10 ms, so a dead or missing converter cannot hang a caller.  The installed
 * header tovrik.h, which does not include this one, quotes the number. */
enum { ADC_WAIT_READS = 10000 };

#endif /* TOVRIK_PORTS_H */
