// The claim every platform operation waits behind.  A program that called
// board_claim passes straight through; one that uses the driver as a library
// without it gets the same checks made on its first access, and when they
// refuse, the reason is printed as one line on standard error, after the
// program's name, and the process exits with status 1, before any port or
// the relay state is touched.
#pragma once

#include <cstdint>

void board_gate(void);

// The mapped BIOS data area (BDA_SIZE bytes), after passing the gate.
volatile std::uint8_t *board_bda(void);
