// One trapped IN or OUT carried out on the board through the platform's
// operations (driver/platform/platform.h): the program's accesses become
// exactly the platform's accesses, in its order and width.
#pragma once

#include <cstdint>

#include "trap/port_instruction.h"

// Carries out `insn` (handled: port_instruction_handled) on `port` with the
// program's RAX, and returns RAX as the instruction leaves it: IN sets AL
// or AX and keeps the rest.  A 16-bit OUT is two byte writes, low byte to
// `port` then high byte to port + 1, as the bus hands a word to a board
// with byte-wide registers; a 16-bit IN is one port_in16.
// `pid` is the program's process: an access inside one of its driver's
// operations goes under the lock that operation holds.
std::uint64_t carry_out_port_instruction(const PortInstruction &insn, std::uint16_t port,
                                         std::uint64_t rax, long pid);
