// Claiming the board for a program that drives it for a whole run (the test
// console, a program calling tovrik_open).  Provided by each platform beside
// the seven port operations; of the driver only tovrik_open and tovrik_close
// call these, never the six operations.
//
// board_claim checks that the board can be reached and enters this program
// among the board's users, before the first port access; other programs
// using the board share it (board_sharing.h).  It returns 0 (also when this
// process claimed the board already), or an errno value with a one-line message (no trailing
// newline, no program name) in `message` saying what is wrong and how to fix it. board_release
// gives the claim back; the claim also ends with the process.
//
// board_lost tells a program that claimed the board whether the board went
// away under it since (the simulated board's state file cut short, removed,
// replaced or written over): 0 while it is there, else ESTALE with the
// one-line reason in `message` (when not nullptr), kept until the next
// claim.  The board operations then go on with the values of a slot without
// a board, and the program decides how to end.  Cheap enough for every pass
// of a loop: no system call but now and then a look at the file.  A board
// that cannot go away (a real one) always answers 0.
#pragma once

#include <cstddef>

#include "os/message_text.h"

// Room for any claim message (os/message_text.h).
inline constexpr std::size_t BOARD_CLAIM_MESSAGE_SIZE = MESSAGE_SIZE;

extern "C" {

int board_claim(char *message, std::size_t size);
void board_release(void);
int board_lost(char *message, std::size_t size);
// Where the board lives (tovrik_place; `what` is one of TOVRIK_PLACE_*): its
// text in `text`, NUL-terminated and cut to size, and 0; ENOENT for a file
// number past the last, EINVAL for another `what`, or an errno value with
// the one-line reason in `text`.  Claims nothing, touches no port.
int board_where(int what, char *text, std::size_t size);

} // extern "C"
