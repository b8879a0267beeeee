// The real answers behind ClaimOps: the kernel's port permission (the one
// request here that tests never make), the lock file, and the text files
// that say who else has the ports.
#include "board/board_facts.h"
#include "driver/platform/hardware/board_lock.h"
#include "driver/platform/hardware/claim_decision.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "driver/platform/hardware/shm_bda.h"
#include "driver/platform/hardware/text_file.h"

#include <cerrno>
#include <sys/io.h>

namespace
{

constexpr unsigned long board_port_count = IO_PORT_COUNT;
// /run/lock is cleared at boot, as the claim should be.
constexpr const char *lock_path = "/run/lock/tovrik.lock";

// ioperm only changes this process's permission bitmap; no port is accessed.
int grant_ports(void)
{
    return ioperm(IO_BASE, board_port_count, 1) == 0 ? 0 : errno;
}

void revoke_ports(void)
{
    ioperm(IO_BASE, board_port_count, 0);
}

// The lock's descriptor while this process holds the board.
int hold_fd = -1;

int take_hold(long *holder)
{
    return board_lock_take(lock_path, &hold_fd, holder);
}

void give_hold(void)
{
    board_lock_give(&hold_fd);
}

} // namespace

const ClaimOps system_claim_ops = {
    grant_ports,    revoke_ports, take_hold,       give_hold,
    read_text_file, lock_path,    "/proc/ioports", "/sys/kernel/security/lockdown",
    BDA_SHM_NAME,
};
