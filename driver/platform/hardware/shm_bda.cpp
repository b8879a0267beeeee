#include "driver/platform/hardware/shm_bda.h"

#include "board/board_facts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

int bda_object_check(const struct stat *st, uid_t euid, const char *name, char *message,
                     std::size_t size)
{
    if (!S_ISREG(st->st_mode)) {
        std::snprintf(message, size,
                      "the relay state %s is not a shared-memory object; remove /dev/shm%s", name,
                      name);
        return EINVAL;
    }
    if (st->st_uid != euid) {
        std::snprintf(
            message, size,
            "the relay state %s belongs to user %u, not to this user (%u); run as that user, "
            "or remove /dev/shm%s to start over with all relays off",
            name, static_cast<unsigned>(st->st_uid), static_cast<unsigned>(euid), name);
        return EPERM;
    }
    if ((st->st_mode & 077) != 0) {
        std::snprintf(message, size,
                      "the relay state %s has mode %04o but must be 0600 (others could change it); "
                      "remove /dev/shm%s to start over with all relays off",
                      name, static_cast<unsigned>(st->st_mode & 07777), name);
        return EPERM;
    }
    if (st->st_size != 0 && st->st_size != BDA_SIZE) {
        std::snprintf(
            message, size,
            "the relay state %s is %lld bytes long, not %d; remove /dev/shm%s to start over "
            "with all relays off",
            name, static_cast<long long>(st->st_size), BDA_SIZE, name);
        return EINVAL;
    }
    return 0;
}

namespace
{

// Creates the object, or opens the one already there; the fd or -1.
// glibc's shm_open adds O_NOFOLLOW and O_CLOEXEC itself, so a symbolic link
// planted in /dev/shm is refused rather than followed.
int open_or_create(const char *name, bool *created)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = shm_open(name, O_RDWR, 0);
        if (fd >= 0) {
            *created = false;
            return fd;
        }
        // Removed between the two calls: try once more.
        if (errno != ENOENT)
            return -1;
    }
    return -1;
}

int fail(int err, const char *what, const char *name, char *message, std::size_t size)
{
    std::snprintf(message, size, "cannot %s the relay state %s: %s", what, name,
                  std::strerror(err));
    return err;
}

} // namespace

int bda_open(const char *name, BdaMapping *mapping, char *message, std::size_t size)
{
    mapping->base = nullptr;
    bool created = false;
    const int fd = open_or_create(name, &created);
    if (fd < 0 && errno == EACCES) {
        // Usually another user's object, closed to us (root gets past the
        // mode and meets the same check on the descriptor).  Looked up by path
        // only to say whose it is; nothing is opened through this name.
        char path[128];
        struct stat st;
        std::snprintf(path, sizeof path, "/dev/shm%s", name);
        if (stat(path, &st) == 0) {
            const int refused = bda_object_check(&st, geteuid(), name, message, size);
            if (refused != 0)
                return refused;
        }
        return fail(EACCES, "open", name, message, size);
    }
    if (fd < 0)
        return fail(errno, "open", name, message, size);

    int err = 0;
    // A new object, or one whose creator has not sized it yet, is extended to
    // its size, which fills it with zeros; doing so twice changes nothing.
    bool needs_size = created;
    if (created) {
        // The umask may have taken bits away, never added; set exactly 0600.
        if (fchmod(fd, 0600) != 0)
            err = fail(errno, "set the mode of", name, message, size);
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            err = fail(errno, "inspect", name, message, size);
        } else {
            err = bda_object_check(&st, geteuid(), name, message, size);
            needs_size = st.st_size == 0;
        }
    }
    if (err == 0 && needs_size && ftruncate(fd, BDA_SIZE) != 0) {
        err = fail(errno, "size", name, message, size);
    }
    if (err == 0) {
        void *base = mmap(nullptr, BDA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            err = fail(errno, "map", name, message, size);
        } else {
            mapping->base = static_cast<volatile std::uint8_t *>(base);
        }
    }
    // The mapping keeps the object; the descriptor is not needed past here.
    close(fd);
    return err;
}

void bda_close(BdaMapping *mapping)
{
    if (mapping->base != nullptr) {
        munmap(const_cast<std::uint8_t *>(mapping->base), BDA_SIZE);
        mapping->base = nullptr;
    }
}
