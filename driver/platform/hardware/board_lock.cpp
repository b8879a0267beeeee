// The lock file that marks the board as held, with the holder's pid in it.
#include "driver/platform/hardware/board_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/standard_descriptors.h"
#include "os/unique_fd.h"

namespace
{

// Opens the lock file without following a link planted in its place.  An
// existing file is opened without O_CREAT, which the kernel's protection of
// sticky directories would refuse for a file made by another user; a
// read-only descriptor still locks, it just cannot record our pid.  A new
// file gets exactly `mode` (whatever the umask) and the group `group`.
int open_lock_file(const char *path, mode_t mode, gid_t group, bool *writable)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        *writable = fd >= 0;
        if (fd < 0 && errno == EACCES)
            fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        *writable = fd >= 0;
        if (fd >= 0) {
            if ((group != static_cast<gid_t>(-1) &&
                 fchown(fd, static_cast<uid_t>(-1), group) != 0) ||
                fchmod(fd, mode) != 0) {
                const int err = errno;
                close(fd);
                errno = err;
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST)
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

} // namespace

int board_lock_take(const char *path, mode_t mode, gid_t group, int *fd_out, long *holder)
{
    *fd_out = -1;
    *holder = 0;
    bool writable = false;
    // Kept above 0..2, where a host program's own output could reach it.
    UniqueFd fd{descriptor_above_standard(open_lock_file(path, mode, group, &writable))};
    if (!fd.valid())
        return errno;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK)
            *holder = read_holder_pid(fd.get());
        return err;
    }
    if (writable && ftruncate(fd.get(), 0) == 0) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
        if (n > 0 && pwrite(fd.get(), text, static_cast<std::size_t>(n), 0) < 0) {
            // The lock holds without the pid; a refusal then names no pid.
        }
    }
    *fd_out = fd.release();
    return 0;
}

void board_lock_give(int *fd)
{
    if (*fd < 0)
        return;
    // A forked child closing its inherited copy leaves the parent's lock in
    // place, so it must leave the parent's pid in the file too.
    if (read_holder_pid(*fd) == static_cast<long>(getpid()) && ftruncate(*fd, 0) != 0) {
        // A read-only descriptor: the pid stays, the lock goes with close.
    }
    close(*fd);
    *fd = -1;
}
