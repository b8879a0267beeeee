#include "driver/platform/hardware/bda_file.h"

#include "board/board_facts.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

mode_t wanted_mode(const BoardPlaces *places)
{
    return places->group_shared ? 0660 : 0600;
}

} // namespace

int bda_file_check(const struct stat *st, const BoardPlaces *places, uid_t euid, char *message,
                   std::size_t size)
{
    const char *path = places->state_path;
    const unsigned mode = static_cast<unsigned>(st->st_mode & 07777);
    if (!S_ISREG(st->st_mode)) {
        std::snprintf(message, size,
                      "the relay state %s is not a regular file; remove %s to start over with all "
                      "relays off",
                      path, path);
        return EINVAL;
    }
    if (places->group_shared) {
        if (st->st_gid != places->group) {
            std::snprintf(message, size,
                          "the relay state %s belongs to group %u, not to the board's group "
                          "%s (%u); remove %s to start over with all relays off",
                          path, static_cast<unsigned>(st->st_gid), BOARD_GROUP,
                          static_cast<unsigned>(places->group), path);
            return EPERM;
        }
        if ((st->st_mode & 007) != 0 || (st->st_mode & 060) != 060) {
            std::snprintf(message, size,
                          "the relay state %s has mode %04o but must be 0660 (%s); remove %s to "
                          "start over with all relays off",
                          path, mode,
                          (st->st_mode & 007) != 0 ? "users outside the group could change it"
                                                   : "the whole group shares it",
                          path);
            return EPERM;
        }
    } else {
        if (st->st_uid != euid) {
            std::snprintf(message, size,
                          "the relay state %s belongs to user %u, not to this user (%u); run as "
                          "that user, or remove %s to start over with all relays off",
                          path, static_cast<unsigned>(st->st_uid), static_cast<unsigned>(euid),
                          path);
            return EPERM;
        }
        if ((st->st_mode & 077) != 0) {
            std::snprintf(message, size,
                          "the relay state %s has mode %04o but must be 0600 (others could change "
                          "it); remove %s to start over with all relays off",
                          path, mode, path);
            return EPERM;
        }
    }
    if (st->st_size != 0 && st->st_size != RELAY_STATE_SIZE) {
        std::snprintf(message, size,
                      "the relay state %s is %lld bytes long, not %ld (made by another version?); "
                      "remove %s to start over with all relays off",
                      path, static_cast<long long>(st->st_size), RELAY_STATE_SIZE, path);
        return EINVAL;
    }
    return 0;
}

namespace
{

// Creates the file, or opens the one already there; the fd or -1.  Never
// through a symbolic link planted in its place; without blocking and without
// becoming our terminal, should something else than a file be there (the
// check refuses it then).
int open_or_create(const BoardPlaces *places, bool *created)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(places->state_path, flags | O_CREAT | O_EXCL, wanted_mode(places));
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = open(places->state_path, flags);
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

int fail(int err, const char *what, const char *path, char *message, std::size_t size)
{
    std::snprintf(message, size, "cannot %s the relay state %s: %s", what, path,
                  std::strerror(err));
    return err;
}

// A new file gets exactly its mode (the umask may have taken bits away) and,
// in the group's folder, the folder's group (which the folder's set-group-ID
// bit normally gives it already).
int settle_new_file(int fd, const BoardPlaces *places, char *message, std::size_t size)
{
    if (places->group_shared && fchown(fd, static_cast<uid_t>(-1), places->group) != 0)
        return fail(errno, "set the group of", places->state_path, message, size);
    if (fchmod(fd, wanted_mode(places)) != 0)
        return fail(errno, "set the mode of", places->state_path, message, size);
    return 0;
}

// A simulated board's state file in a user's place (`tovrik-sim run`'s
// link): its magic first, and room for the relay state it holds.
bool holds_simulated_board(int fd, const BoardPlaces *places, const struct stat &st)
{
    if (places->group_shared || !S_ISREG(st.st_mode) ||
        st.st_size < SIM_FILE_RELAY_STATE_OFFSET + RELAY_STATE_SIZE)
        return false;
    std::uint32_t magic = 0;
    return pread(fd, &magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
           magic == SIM_FILE_MAGIC;
}

} // namespace

int bda_open(const BoardPlaces *places, BdaMapping *mapping, char *message, std::size_t size)
{
    const char *path = places->state_path;
    mapping->base = nullptr;
    mapping->sharing = nullptr;
    mapping->fd = -1;
    bool created = false;
    const int fd = open_or_create(places, &created);
    if (fd < 0 && errno == EACCES) {
        // Usually a file closed to us: another user's in /dev/shm, or one
        // with a mode the group cannot use (root gets past the mode and meets
        // the same check on the descriptor).  Looked up by path only to say
        // what is wrong; nothing is opened through this name.
        struct stat st;
        if (stat(path, &st) == 0) {
            const int refused = bda_file_check(&st, places, geteuid(), message, size);
            if (refused != 0)
                return refused;
        }
        if (places->group_shared) {
            std::snprintf(message, size,
                          "cannot open the relay state %s: %s; join the group %s (then log in "
                          "again) or run as root",
                          path, std::strerror(EACCES), BOARD_GROUP);
            return EACCES;
        }
        return fail(EACCES, "open", path, message, size);
    }
    if (fd < 0)
        return fail(errno, "open", path, message, size);

    int err = 0;
    // A new file, or one whose creator has not sized it yet, is extended to
    // its size, which fills it with zeros; doing so twice changes nothing.
    bool needs_size = created;
    off_t offset = 0;
    if (created) {
        err = settle_new_file(fd, places, message, size);
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            err = fail(errno, "inspect", path, message, size);
        } else {
            if (holds_simulated_board(fd, places, st)) {
                // Checked as the relay state it holds.
                offset = SIM_FILE_RELAY_STATE_OFFSET;
                st.st_size = RELAY_STATE_SIZE;
            }
            err = bda_file_check(&st, places, geteuid(), message, size);
            needs_size = st.st_size == 0;
        }
    }
    if (err == 0 && needs_size && ftruncate(fd, RELAY_STATE_SIZE) != 0) {
        err = fail(errno, "size", path, message, size);
    }
    if (err == 0) {
        void *base =
            mmap(nullptr, RELAY_STATE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        if (base == MAP_FAILED) {
            err = fail(errno, "map", path, message, size);
        } else {
            RelayState *state = static_cast<RelayState *>(base);
            mapping->base = state->bda;
            mapping->sharing = &state->sharing;
        }
    }
    // Kept while mapped: the users' marks are read through it
    // (share/board_share.h).
    if (err == 0) {
        mapping->fd = fd;
        board_share_file(mapping->sharing, fd,
                         static_cast<long>(offset) +
                             static_cast<long>(offsetof(RelayState, sharing)));
    } else {
        close(fd);
    }
    return err;
}

void bda_close(BdaMapping *mapping)
{
    if (mapping->base != nullptr) {
        board_share_unfile(mapping->sharing);
        munmap(const_cast<std::uint8_t *>(mapping->base), RELAY_STATE_SIZE);
        close(mapping->fd);
        mapping->fd = -1;
        mapping->base = nullptr;
        mapping->sharing = nullptr;
    }
}
