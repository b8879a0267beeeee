// The real answers behind ClaimOps: the kernel's port permission, the lock
// file, and the text files that say who else has the ports.
#include "claim_decision.h"
#include "claim_sequence.h"
#include "shm_bda.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/io.h>
#include <unistd.h>

namespace
{

constexpr unsigned long board_port_count = BOARD_LAST_PORT - BOARD_FIRST_PORT + 1;
// /run/lock is cleared at boot, as the claim should be.
constexpr const char *lock_path = "/run/lock/tovrik.lock";

// ioperm only changes this process's permission bitmap; no port is accessed.
int grant_ports(void)
{
    return ioperm(BOARD_FIRST_PORT, board_port_count, 1) == 0 ? 0 : errno;
}

void revoke_ports(void)
{
    ioperm(BOARD_FIRST_PORT, board_port_count, 0);
}

// The lock's descriptor while this process holds the board.
int hold_fd = -1;

// Opens the lock file without following a link planted in its place.  An
// existing file is opened without O_CREAT, which the kernel's protection of
// sticky directories would refuse for a file made by another user; a
// read-only descriptor still locks, it just cannot record our pid.
int open_lock_file(const char *path, bool *writable)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        *writable = fd >= 0;
        if (fd < 0 && errno == EACCES)
            fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        *writable = fd >= 0;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

long read_holder_pid(int fd)
{
    char text[32];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

int take_hold(long *holder)
{
    *holder = 0;
    bool writable = false;
    const int fd = open_lock_file(lock_path, &writable);
    if (fd < 0)
        return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK)
            *holder = read_holder_pid(fd);
        close(fd);
        return err;
    }
    if (writable && ftruncate(fd, 0) == 0) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
        if (n > 0 && pwrite(fd, text, static_cast<std::size_t>(n), 0) < 0) {
            // The lock holds without the pid; a refusal then names no pid.
        }
    }
    hold_fd = fd;
    return 0;
}

void give_hold(void)
{
    if (hold_fd < 0)
        return;
    if (ftruncate(hold_fd, 0) != 0) {
        // A read-only descriptor: the pid stays, the lock goes with close.
    }
    close(hold_fd);
    hold_fd = -1;
}

long read_text(const char *path, char *buf, std::size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || size == 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::size_t used = 0;
    while (used < size - 1) {
        const ssize_t n = read(fd, buf + used, size - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    close(fd);
    buf[used] = '\0';
    return static_cast<long>(used);
}

} // namespace

const ClaimOps system_claim_ops = {
    grant_ports,  revoke_ports, take_hold,       give_hold,
    read_text,    lock_path,    "/proc/ioports", "/sys/kernel/security/lockdown",
    BDA_SHM_NAME,
};
