// The lock that marks the board as held by one process: flock on a file
// that also holds the holder's pid, so that a refusal can name it.  The kernel
// drops the lock when the holder ends, however it ends.
#pragma once

#include <sys/types.h>

// Takes the lock at `path` (created with exactly `mode` when missing, and
// with the group `group` unless that is (gid_t)-1; never through a symbolic
// link).  Returns 0 with the lock's descriptor in *fd, EWOULDBLOCK with the
// holder's pid in *holder (0 when unknown), or the errno of a failing lock
// file.
int board_lock_take(const char *path, mode_t mode, gid_t group, int *fd, long *holder);

// Clears the pid and drops the lock; *fd becomes -1.  Nothing when *fd is -1.
void board_lock_give(int *fd);
