// The BIOS data area of this platform: a 256-byte POSIX shared-memory object
// that every program using the driver maps.  It lives in /dev/shm, so it
// keeps the relay shadow from one run to the next until the machine restarts,
// and it starts zero-filled after each boot, as the real area does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

// The object every program of ours shares.
#define BDA_SHM_NAME "/tovrik-bda"

struct BdaMapping {
    volatile std::uint8_t *base; // BDA_SIZE bytes, nullptr when not mapped
};

// Whether an existing object may be used by the user `euid`: 0, or an errno
// with a one-line message.  It must be a regular object owned by that user,
// readable and writable by nobody else, and either 256 bytes long or still
// empty (its creator has not sized it yet).
int bda_object_check(const struct stat *st, uid_t euid, const char *name, char *message,
                     std::size_t size);

// Opens the object `name` (creating it 0600 and zero-filled when it is not
// there) and maps it shared.  Returns 0, or an errno with a one-line message;
// on failure nothing stays open.
int bda_open(const char *name, BdaMapping *mapping, char *message, std::size_t size);

// Unmaps; the object and its content stay for the next program.
void bda_close(BdaMapping *mapping);
