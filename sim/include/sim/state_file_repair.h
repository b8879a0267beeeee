// Repairing a state file that a cut left behind.  A file cut short (or grown)
// while a program used it keeps its first bytes, our header's, but can no
// longer be mapped; it holds no board worth keeping, so the panel's reset
// removes it and makes a fresh board in its place.  Plain procedures with
// errno-style results, as state_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Removes the file at `path` when it is a regular file of this user whose
// size is not a board's and whose first bytes (as many as it has, none for
// an empty file) are the state file's magic; `*cut_size` is then its size.
// 0 with `*removed` false when there is nothing of that kind (no file, a
// whole one, a symbolic link, another user's, or a file of the right size
// that is not a board: the open that follows refuses it and says why); 0
// with `*removed` true after removing it; an errno value with one line in
// `message` when it cannot be removed.  A board of another layout version,
// with a size of its own, is removed the same way: `*old_version` is then
// its version (0 for a file that was cut).
int state_file_remove_cut(const char *path, bool *removed, off_t *cut_size,
                          std::uint32_t *old_version, char *message, std::size_t msize);
