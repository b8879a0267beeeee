// Opening and mapping the simulated board's state file, which every program
// using the board maps shared (the lock and the user table in it are
// share/board_share.h's).  Plain procedures with errno-style results: each
// returns 0, or an errno value with a one-line message (no trailing newline, naming the file) in
// `message`.  No exceptions and no allocation: the console's board platform uses this layer.
#pragma once

#include <cstddef>

#include "os/message_text.h"
#include "sim/sim_state.h"

struct StateFile {
    int fd;          // -1 when closed
    SimState *state; // the shared mapping, nullptr when closed
};

inline constexpr StateFile STATE_FILE_CLOSED = {-1, nullptr};

// Room for the longest path (with its NUL), and for any message of this
// layer: such a path and the words around it.
inline constexpr std::size_t STATE_FILE_PATH_SIZE = 4096;
inline constexpr std::size_t STATE_FILE_MESSAGE_SIZE = MESSAGE_SIZE; // os/message_text.h

// $XDG_RUNTIME_DIR/tovrik-sim.state when XDG_RUNTIME_DIR names a directory
// owned by this user, else /dev/shm/tovrik-sim-<uid>.state.
int state_file_default_path(char *path, std::size_t size, char *message, std::size_t msize);
// $TOVRIK_SIM_STATE when set and not empty, else the default path.
int state_file_env_path(char *path, std::size_t size, char *message, std::size_t msize);

// Maps the file at `path`.  With `create`, a missing file is created 0600 in
// power-on state (published whole, so no other opener sees it half made);
// without it a missing file is ENOENT.  Never follows a symbolic link, and
// refuses a file that is not regular, is owned by another user, or has the
// wrong size, magic or version.
int state_file_open(const char *path, bool create, StateFile *file, char *message,
                    std::size_t msize);
// Unmaps and closes.  Safe on a closed file.
void state_file_close(StateFile *file);
