// Taking and giving back the board: the order in which the facts are gathered
// and what is undone when the answer is no.  The system requests themselves
// come in through ClaimOps, so the sequence runs in tests against made-up
// answers; the real ones are in system_claim_ops.cpp.
#pragma once

#include "driver/platform/hardware/board_places.h"

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

struct ClaimOps {
    // Asks the kernel for access to the board's port range: 0 or an errno.
    // Access, not I/O: no port is read or written.  The capability it needs
    // is dropped right after it, so the access, once granted, stays with the
    // process; only the hold is given back.
    int (*grant_ports)(void);
    // True when CAP_SYS_RAWIO is outside this process's capability bounding
    // set: no file capability can give it, so a refusal says so.
    bool (*rawio_unreachable)(void);
    // stat() of a path: 0 with *st filled in, or an errno.
    int (*inspect)(const char *path, struct stat *st);
    // Takes the lock at `path` that marks the board as held by this process
    // (created with `mode` and, unless (gid_t)-1, the group `group`): 0, or
    // EWOULDBLOCK with the holder's pid in *holder (0 when unknown), or the
    // errno of a failing lock file.
    int (*take_hold)(const char *path, mode_t mode, gid_t group, long *holder);
    void (*give_hold)(void);
    // Reads a whole text file into buf (terminated, cut at size - 1): the
    // length, or -1 when it cannot be read.
    long (*read_text)(const char *path, char *buf, std::size_t size);
    const PlaceNames *places; // where the hold and the relay state can be
    const char *ioports_path;
    const char *lockdown_path;
};

// The real requests (system_claim_ops.cpp).  Tests link their own in its place.
extern const ClaimOps system_claim_ops;

// Gathers the facts (port permission, lockdown, /proc/ioports, where the
// hold and the relay state live, the lock, and the holder's name from
// /proc/<pid>/comm when another program holds it) and decides.  On success
// the lock stays held and *places says where the relay state is; on a
// refusal the lock is given back and `message` says why.  The port access
// stays either way (see grant_ports).
// Returns 0 or an errno.
int claim_with(const ClaimOps *ops, BoardPlaces *places, char *message, std::size_t size);

// Gives back the hold that a successful claim_with took.
void release_with(const ClaimOps *ops);
