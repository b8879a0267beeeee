// Descriptors 0, 1 and 2 are where a program's keyboard, screen and messages
// go.  A program started with one of them closed would hand that number to
// the next file it opens, so the screen would be written into the board's
// state, or the state read as keys.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.  Every
// program calls it first, before it opens anything.  False when /dev/null
// cannot be opened; the program must then end without opening anything.
bool standard_descriptors_ensure(void);

// For a library's own descriptors, which the host program may not have kept
// clear of 0..2: `fd` itself when it is 3 or above (or negative), else a
// close-on-exec duplicate numbered 3 or above, with `fd` closed.  -1 with
// errno set (and `fd` closed) when no duplicate can be made.
int descriptor_above_standard(int fd);
