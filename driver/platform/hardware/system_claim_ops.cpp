// The real answers behind ClaimOps: the kernel's port permission (the one
// request here that tests never make), the group's folder, and the text
// files that say who else has the ports.
#include "board/board_facts.h"
#include "driver/platform/hardware/board_places.h"
#include "driver/platform/hardware/claim_decision.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "driver/platform/hardware/rawio_capability.h"
#include "text_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/io.h>
#include <sys/stat.h>

namespace
{

constexpr unsigned long board_port_count = IO_PORT_COUNT;

// ioperm only changes this process's permission bitmap; no port is accessed.
int ask_for_ports(void)
{
    return ioperm(IO_BASE, board_port_count, 1) == 0 ? 0 : errno;
}

// Asked for once, with CAP_SYS_RAWIO, which is dropped right after: the
// permission then lasts as long as the process, so that a board closed and
// opened again needs no capability the second time.
bool ports_granted = false;

int grant_ports(void)
{
    if (ports_granted)
        return 0;
    const int err = with_rawio(ask_for_ports);
    ports_granted = err == 0;
    return err;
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
    grant_ports,     rawio_outside_bounding_set,      inspect, read_text_file, place_names,
    "/proc/ioports", "/sys/kernel/security/lockdown",
};
