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
    // process: it could not be asked for again.
    int (*grant_ports)(void);
    // True when CAP_SYS_RAWIO is outside this process's capability bounding
    // set: no file capability can give it, so a refusal says so.
    bool (*rawio_unreachable)(void);
    // stat() of a path: 0 with *st filled in, or an errno.
    int (*inspect)(const char *path, struct stat *st);
    // Reads a whole text file into buf (terminated, cut at size - 1): the
    // length, or -1 when it cannot be read.
    long (*read_text)(const char *path, char *buf, std::size_t size);
    const PlaceNames *places; // where the relay state can be
    const char *ioports_path;
    const char *lockdown_path;
};

// The real requests (system_claim_ops.cpp).  Tests link their own in its place.
extern const ClaimOps system_claim_ops;

// Gathers the facts (port permission, lockdown, /proc/ioports, where the
// relay state lives) and decides.  Other programs using the board play no
// part: they share it.  On success *places says where the relay state is;
// on a refusal `message` says why.  The port access stays either way (see
// grant_ports).  Returns 0 or an errno.
int claim_with(const ClaimOps *ops, BoardPlaces *places, char *message, std::size_t size);

// Gives back what a successful claim_with took: nothing but the claim
// itself, since the port access stays with the process.
void release_with(const ClaimOps *ops);
