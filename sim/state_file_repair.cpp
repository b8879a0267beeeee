/*
 * Deletes this user's own state file when its size is not that of SimState but its leading bytes
 * fit the magic, which frees the path for a new board. The file is examined through a descriptor,
 * and the name is compared with that descriptor just before the unlink. A test that fails returns
 * 0 with nothing removed; only a failed unlink gives an error.
 */
#include "sim/state_file_repair.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/message_text.h"
#include "os/unique_fd.h"
#include "sim/sim_state.h"

int state_file_remove_cut(const char *path, bool *removed, off_t *cut_size,
                          std::uint32_t *old_version, char *message, std::size_t msize)
{
    *removed = false;
    *cut_size = 0;
    *old_version = 0;
    const UniqueFd fd{::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat held;
    if (!fd.valid() || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_uid != ::geteuid() || held.st_size == static_cast<off_t>(sizeof(SimState))) {
        return 0;
    }
    unsigned char head[2 * sizeof(std::uint32_t)];
    const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
    const std::uint32_t magic = SIM_STATE_MAGIC;
    // Only the bytes present are compared: 3 for a file of 3 bytes, none for an empty one, which
    // therefore matches.
    const std::size_t magic_got =
        got < 0 ? 0 : std::min(static_cast<std::size_t>(got), sizeof magic);
    if (got < 0 || std::memcmp(head, &magic, magic_got) != 0) {
        return 0;
    }
    // Starting from the present version makes a file shorter than 8 bytes, whose version cannot be
    // read whole, report 0 in *old_version.
    std::uint32_t version = SIM_STATE_VERSION;
    if (got == static_cast<ssize_t>(sizeof head)) {
        std::memcpy(&version, head + sizeof magic, sizeof version);
    }
    // Still the file at the path, so that nothing else is removed.
    struct stat named;
    if (::lstat(path, &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        return 0;
    }
    if (::unlink(path) != 0) {
        return message_fail(errno, message, msize,
                            "simulated board state file %s: cut to %lld bytes, and it cannot be "
                            "removed: %s",
                            path, static_cast<long long>(held.st_size), std::strerror(errno));
    }
    *removed = true;
    *cut_size = held.st_size;
    *old_version = version != SIM_STATE_VERSION ? version : 0;
    return 0;
}
