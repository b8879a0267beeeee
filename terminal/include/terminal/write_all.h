// Writes a whole buffer to a file descriptor with write(2), going on after
// short writes and EINTR.  Output that cannot go anywhere (a hung-up terminal,
// a closed pipe) is dropped: a program never waits on a dead descriptor.
#pragma once

#include <cstddef>
#include <sys/types.h>

using WriteFunction = ssize_t (*)(int fd, const void *data, std::size_t size);

// Returns true when every byte was written.
bool write_all(int fd, const void *data, std::size_t size);

// Replaces write(2) for every later write_all (nullptr puts write(2) back).
// For tests that count the system calls a pass makes.
void write_all_use(WriteFunction function);
