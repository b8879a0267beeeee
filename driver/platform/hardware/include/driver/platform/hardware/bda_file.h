// The relay state of this platform: a small file that every program using
// the driver maps shared, in one of the places of board_places.h: in the
// group's folder /run/tovrik, or in /dev/shm (a POSIX shared-memory object).
// It holds the BIOS data area (256 bytes) and after it what the programs
// sharing the board share (share/board_share.h: the board-wide lock, the
// user table, the relay control).  Both places are memory file systems, so
// the relay shadow lasts from one run to the next until the machine restarts
// and starts zero-filled after each boot, as the real area does.
//
// Under `tovrik-sim run` the relay state is the simulated board's state file
// itself, linked into the run's folder: a file in a user's place that starts
// with the simulated board's magic holds its relay state at
// SIM_FILE_RELAY_STATE_OFFSET (share/relay_state.h), and that is mapped.
#pragma once

#include "board/board_facts.h"
#include "driver/platform/hardware/board_places.h"
#include "share/board_share.h"
#include "share/relay_state.h"

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

using RelayState = BoardRelayState; // share/relay_state.h
inline constexpr long RELAY_STATE_SIZE = sizeof(RelayState);
static_assert(sizeof(RelayState) == 256 + sizeof(BoardShare) && BDA_SIZE == RELAY_STATE_BDA_SIZE);

struct BdaMapping {
    volatile std::uint8_t *base; // BDA_SIZE bytes, nullptr when not mapped
    BoardShare *sharing;         // right after them
    int fd; // the file, open while mapped (the users' marks are read through it)
};

// Whether an existing relay state at places->state_path may be used by the
// user `euid`: 0, or an errno with a one-line message.  It must be a regular
// file, RELAY_STATE_SIZE bytes long or still empty (its creator has not sized it yet), and
// - in a user's place: owned by that user, readable and writable by nobody
//   else (0600);
// - in the group's folder: of the folder's group, readable and writable by
//   the group and by nobody else (0660), whichever member made it.
int bda_file_check(const struct stat *st, const BoardPlaces *places, uid_t euid, char *message,
                   std::size_t size);

// Opens the relay state at places->state_path (creating it zero-filled, 0600
// in a user's place or 0660 with the folder's group in the group's folder,
// when it is not there; never through a symbolic link) and maps it shared.
// Returns 0, or an errno with a one-line message; on failure nothing stays
// open.
int bda_open(const BoardPlaces *places, BdaMapping *mapping, char *message, std::size_t size);

// Unmaps; the file and its content stay for the next program.
void bda_close(BdaMapping *mapping);
