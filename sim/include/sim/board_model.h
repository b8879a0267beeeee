// The simulated board: its registers and the BIOS data area of the simulated
// machine, as plain procedures over the shared state (sim_state.h).
//
// Each port operation is one access to the board, answered as the real board
// would answer it, and recorded in the state's trace ring; a relay-port
// write goes into the relay ring as well.  The port procedures are called
// under the board-wide lock (sim_state.h), one process at a time.  No procedure
// allocates, throws or makes a system call: the driver calls them on every
// access.
//
// Ports (0x600..0x607; anything else reads 0xFF and ignores writes):
//   0x600 write: input group 0..7 (bits 3..7 ignored).  Reads 0xFF.
//   0x601 read:  the selected group's four inputs in bits 0..3, bits 4..7 0.
//   0x602 write: converter code; starts a conversion that reads busy (0x8000)
//                for SIM_ADC_BUSY_READS reads, then its result: the channel's
//                count for codes 0..10, 0 for any other code.
//   0x602 word read (or byte reads of 0x602 / 0x603): converter status/result.
//   0x604 write: relay lines.  Bit 0 data, bit 1 shift clock, bit 2 latch.  A
//                rising clock edge shifts the data bit into the 20-bit shift
//                register (earlier bits move up one place); a rising latch
//                edge copies the register to the 20 outputs.  Any byte
//                sequence acts this way, good or broken.
//   0x606 read/write: control register.
//   0x605, 0x607 read 0xFF.
// Faults: no-board makes every read 0xFF / 0xFFFF and every write go nowhere;
// adc-stuck makes every converter read 0x8000.
#pragma once

#include <cstdint>

#include "sim/sim_state.h"

std::uint8_t model_port_in8(SimState *state, std::uint16_t port);
void model_port_out8(SimState *state, std::uint16_t port, std::uint8_t value);
std::uint16_t model_port_in16(SimState *state, std::uint16_t port);

// A driver operation has taken the board-wide lock at CLOCK_MONOTONIC
// `mono_ns` (the caller reads the clock): every access until
// model_operation_end carries that time in the trace.  Called by the lock's
// holder only.
void model_operation_begin(SimState *state, std::uint64_t mono_ns);
void model_operation_end(SimState *state);

// The 256-byte BIOS data area; offsets past its end read 0 and ignore writes.
// Words are little-endian.  These accesses are not traced.
std::uint8_t model_bda_read8(const SimState *state, std::uint16_t offset);
std::uint16_t model_bda_read16(const SimState *state, std::uint16_t offset);
void model_bda_write8(SimState *state, std::uint16_t offset, std::uint8_t value);
void model_bda_write16(SimState *state, std::uint16_t offset, std::uint16_t value);

// Power-on: registers, relays, inputs, counts, fault and the BIOS data area
// to their power-on values.  Leaves the file's identity, the programs using
// the board (the lock, the user table, the relay control) and the traces
// alone, so a reset while programs run keeps them working.  The caller holds
// the board-wide lock, as the driver's operations do.
void model_power_on(SimState *state);

// A new state: all zero, the identity written, then power-on.
void model_format(SimState *state);
