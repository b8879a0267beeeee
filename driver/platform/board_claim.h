// Claiming the board for a program that drives it for a whole run (the test
// console).  Provided by each platform beside the seven port operations; the
// driver itself never calls these.
//
// board_claim checks that the board can be reached and that no other program
// of ours holds it, before the first port access.  It returns 0, or an errno
// value with a one-line message (no trailing newline) in `message` saying
// what is wrong and how to fix it.  board_release gives the claim back; the
// claim also ends with the process.
#pragma once

#include <cstddef>

// Room for any claim message: the longest path (4096 bytes with its NUL)
// and the words around it.
inline constexpr std::size_t BOARD_CLAIM_MESSAGE_SIZE = 4096 + 512;

int board_claim(char *message, std::size_t size);
void board_release(void);
