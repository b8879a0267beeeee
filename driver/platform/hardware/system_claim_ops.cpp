// The real answers behind ClaimOps: the kernel's port permission (the one
// request here that tests never make), the group's folder, the lock file,
// and the text files that say who else has the ports.
#include "board/board_facts.h"
#include "driver/platform/hardware/board_lock.h"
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

// The lock's descriptor while this process holds the board.
int hold_fd = -1;

int take_hold(const char *path, mode_t mode, gid_t group, long *holder)
{
    return board_lock_take(path, mode, group, &hold_fd, holder);
}

void give_hold(void)
{
    board_lock_give(&hold_fd);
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
    grant_ports, revoke_ports,    inspect,
    take_hold,   give_hold,       read_text_file,
    place_names, "/proc/ioports", "/sys/kernel/security/lockdown",
};
