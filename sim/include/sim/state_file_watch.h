// A state file cut short or removed under a running program.  Another
// program may truncate the file (an access past its new end would end this
// process with SIGBUS), remove it (this process would go on with a board
// nobody else sees, while the next program makes a new one), or put another
// file in its place.  Each is told by state_file_check, so that the program
// can say so and end cleanly.  No exceptions and no allocation.
#pragma once

#include <cstddef>

#include "sim/state_file.h"

// From now on an access past the end of `file`'s mapping no longer ends the
// process: zeros are put in place of the whole mapping, so the access and
// every later one go on (reading zeros, writing nowhere), and
// state_file_check reports the file as cut short (see os/mapping_faults.h;
// the terminal's signal guard repairs such a fault as well, whichever
// handler is on top).  A SIGBUS anywhere else ends the process as before.
// Doing it again changes nothing; state_file_close forgets the file.
void state_file_watch_faults(const StateFile *file);
void state_file_unwatch(const StateFile *file);

// 0 while `file` is whole, holds a board's header (magic, version, size) and
// is still the file at `path`; otherwise ESTALE and one line in `message`
// naming the file and saying what happened to it: cut short, written over,
// removed, or replaced by another file.  A few system calls (fstat,
// stat): call it now and then, not on every access.
int state_file_check(const StateFile *file, const char *path, char *message, std::size_t msize);
