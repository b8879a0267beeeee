// Claiming the board for a program that drives it for a whole run (the test
// console, a program calling tovrik_open).  Provided by each platform beside
// the seven port operations; of the driver only tovrik_open and tovrik_close
// call these, never the six operations.
//
// board_claim checks that the board can be reached and takes the hold, so
// that no other program of ours drives it at the same time, before the first
// port access.  It returns 0 (also when this process holds the board
// already), or an errno value with a one-line message (no trailing newline,
// no program name) in `message` saying what is wrong and how to fix it.
// board_release gives the claim back; the claim also ends with the process.
#pragma once

#include <cstddef>

#include "os/message_text.h"

// Room for any claim message (os/message_text.h).
inline constexpr std::size_t BOARD_CLAIM_MESSAGE_SIZE = MESSAGE_SIZE;

extern "C" {

int board_claim(char *message, std::size_t size);
void board_release(void);

} // extern "C"
