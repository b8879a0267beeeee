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
    // Access, not I/O: no port is read or written.
    int (*grant_ports)(void);
    void (*revoke_ports)(void);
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
// part: they share it.  On success the ports stay granted and *places says
// where the relay state is; on a refusal the ports are given back and
// `message` says why.  Returns 0 or an errno.
int claim_with(const ClaimOps *ops, BoardPlaces *places, char *message, std::size_t size);

// Gives back what a successful claim_with took.
void release_with(const ClaimOps *ops);
