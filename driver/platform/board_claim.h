// Claiming the board for a program that drives it for a whole run (the test
// console, a program calling tovrik_open).  Provided by each platform beside
// the seven port operations; of the driver only tovrik_open and tovrik_close
// call these, never the six operations.
//
// board_claim checks that the board can be reached and enters this program
// among the board's users, before the first port access; other programs
// using the board share it (board_sharing.h).  It returns 0 (also when this
// process claimed the board already), or an errno value with a one-line message (no trailing newline,
// no program name) in `message` saying what is wrong and how to fix it.
// board_release gives the claim back; the claim also ends with the process.
#pragma once

#include <cstddef>

// Room for any claim message: the longest path (4096 bytes with its NUL)
// and the words around it.
inline constexpr std::size_t BOARD_CLAIM_MESSAGE_SIZE = 4096 + 512;

int board_claim(char *message, std::size_t size);
void board_release(void);
