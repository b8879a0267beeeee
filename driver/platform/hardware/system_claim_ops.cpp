// The real answers behind ClaimOps: the kernel's port permission (the one
// request here that tests never make), the group's folder, and the text
// files that say who else has the ports.
#include "board/board_facts.h"
#include "driver/platform/hardware/board_places.h"
#include "driver/platform/hardware/claim_decision.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "driver/platform/hardware/text_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/io.h>
#include <sys/stat.h>

namespace
{

constexpr unsigned long board_port_count = IO_PORT_COUNT;

// ioperm only changes this process's permission bitmap; no port is accessed.
int grant_ports(void)
{
    return ioperm(IO_BASE, board_port_count, 1) == 0 ? 0 : errno;
}

void revoke_ports(void)
{
    ioperm(IO_BASE, board_port_count, 0);
}

int inspect(const char *path, struct stat *st)
{
    return stat(path, st) == 0 ? 0 : errno;
}

// The places in use: the system's, or those of the folder the environment
// names.  secure_getenv: a program that runs with a file capability never
// takes them from its caller, so an installed tovrik-test keeps the real
// board's hold and relay shadow whatever its user sets.
FolderPlaceNames folder_place_names;

const PlaceNames *places_in_use(void)
{
    const char *dir = secure_getenv(BOARD_DIR_VARIABLE);
    if (dir == nullptr || dir[0] == '\0')
        return &system_place_names;
    place_names_in_folder(dir, &folder_place_names);
    return &folder_place_names.names;
}

const PlaceNames *const place_names = places_in_use();

} // namespace

const ClaimOps system_claim_ops = {
    grant_ports,
    revoke_ports,
    inspect,
    read_text_file,
    place_names,
    "/proc/ioports",
    "/sys/kernel/security/lockdown",
};
