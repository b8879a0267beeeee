// The simulated board's state file: default path, create-or-open, checks,
// mapping.
#include "sim/state_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/message_text.h"
#include "os/standard_descriptors.h"
#include "os/unique_fd.h"
#include "sim/board_model.h"
#include "sim/state_file_watch.h"

namespace
{

// The file is another user's: in a shared sticky folder such as /dev/shm
// it can be neither used nor removed, so the way out is another place.
int refuse_others_file(uid_t owner, const char *path, char *message, std::size_t msize)
{
    // The strings of entry, pw_name among them, are stored in this buffer, so it has to outlast
    // the use of found. getpwuid_r can return 0 and still leave found null when the uid has no
    // entry, hence both tests below.
    char name_buffer[1024];
    struct passwd entry;
    struct passwd *found = nullptr;
    char whose[300];
    if (getpwuid_r(owner, &entry, name_buffer, sizeof name_buffer, &found) == 0 &&
        found != nullptr) {
        std::snprintf(whose, sizeof whose, "user %s (uid %u)", found->pw_name,
                      static_cast<unsigned>(owner));
    } else {
        std::snprintf(whose, sizeof whose, "uid %u", static_cast<unsigned>(owner));
    }
    return message_fail(EPERM, message, msize,
                        "simulated board state file %s: belongs to %s, not to this user (uid %u); "
                        "choose another place: set TOVRIK_SIM_STATE to a file of your own, or "
                        "XDG_RUNTIME_DIR to a folder of your own",
                        path, whose, static_cast<unsigned>(geteuid()));
}

// Fills *file only after type, owner, size and header have passed, in that order. On failure *file
// is untouched, a mapping made here is undone and fd still belongs to the caller; on success
// file->fd is the same descriptor, so the caller must give up its own claim to it.
int map_checked(int fd, const char *path, StateFile *file, char *message, std::size_t msize)
{
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return message_fail(errno, message, msize, "simulated board state file %s: %s", path,
                            std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return message_fail(
            EINVAL, message, msize,
            "simulated board state file %s: not a regular file; set TOVRIK_SIM_STATE "
            "to a file of your own",
            path);
    }
    if (info.st_uid != geteuid()) {
        return refuse_others_file(info.st_uid, path, message, msize);
    }
    // The size must match before mmap: touching a page wholly past the end of a shorter file
    // raises SIGBUS, so on an empty file even reading the header would end the process.
    if (info.st_size != static_cast<off_t>(sizeof(SimState))) {
        // A board of another layout version says so in its header.
        std::uint32_t header[2] = {0, 0};
        // pread takes the first 8 bytes, magic then version, without a mapping. An empty file
        // gives 0 bytes and one of 5 bytes gives 5, so both fail the length test and get the
        // wrong-size message, as does a file carrying the present version.
        if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
            header[0] == SIM_STATE_MAGIC && header[1] != SIM_STATE_VERSION) {
            return message_fail(EINVAL, message, msize,
                                "simulated board state file %s: layout version %u, this program "
                                "reads version %u; remove it, or make it anew with tovrik-sim "
                                "reset",
                                path, static_cast<unsigned>(header[1]),
                                static_cast<unsigned>(SIM_STATE_VERSION));
        }
        return message_fail(EINVAL, message, msize,
                            "simulated board state file %s: wrong size for this version; remove it "
                            "(the next console creates a fresh board)",
                            path);
    }
    void *mapping = mmap(nullptr, sizeof(SimState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        return message_fail(errno, message, msize,
                            "simulated board state file %s: cannot map it: %s", path,
                            std::strerror(errno));
    }
    SimState *state = static_cast<SimState *>(mapping);
    // The right size proves nothing about the contents: a file of zeros of exactly this size
    // passes every test above and stops here, its magic reading 0.
    if (sim_load(state->magic) != SIM_STATE_MAGIC) {
        munmap(mapping, sizeof(SimState));
        return message_fail(EINVAL, message, msize,
                            "simulated board state file %s: not a state file; remove it (the "
                            "next program using the board creates a fresh one)",
                            path);
    }
    if (sim_load(state->version) != SIM_STATE_VERSION ||
        sim_load(state->size) != sizeof(SimState)) {
        // Copied out first, because state points into the mapping that the next line removes while
        // the message still needs the number.
        const unsigned version = sim_load(state->version);
        munmap(mapping, sizeof(SimState));
        return message_fail(EINVAL, message, msize,
                            "simulated board state file %s: layout version %u, this program "
                            "reads version %u; remove it (the next program using the board "
                            "creates a fresh one)",
                            path, version, static_cast<unsigned>(SIM_STATE_VERSION));
    }
    file->fd = fd;
    file->state = state;
    return 0;
}

// Makes the file complete under a private name, then links it into place, so
// that a concurrent opener sees either no file or a whole one.  EEXIST when
// another process published first.  The private name is made unpredictable
// (mkostemp), so nobody sharing the folder can take it first.
int create_published(const char *path, char *message, std::size_t msize)
{
    char temporary[4096];
    // The temporary name extends path itself, which puts both in the same directory: link cannot
    // cross file systems.
    const int length = std::snprintf(temporary, sizeof temporary, "%s.new-XXXXXX", path);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) {
        return message_fail(ENAMETOOLONG, message, msize,
                            "simulated board state file %s: path too long", path);
    }
    UniqueFd fd{descriptor_above_standard(mkostemp(temporary, O_CLOEXEC))};
    if (!fd.valid()) {
        return message_fail(errno, message, msize,
                            "simulated board state file %s: cannot create it: %s", path,
                            std::strerror(errno));
    }
    int result = 0;
    void *mapping = MAP_FAILED;
    // fchmod sets the mode exactly, whatever the umask took away. ftruncate must come before the
    // mapping is filled: it stretches the empty file with zeros to the one size map_checked
    // accepts, and stores to pages past the end would raise SIGBUS.
    if (fchmod(fd.get(), 0600) != 0 || ftruncate(fd.get(), sizeof(SimState)) != 0) {
        result = errno;
    } else {
        mapping = mmap(nullptr, sizeof(SimState), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (mapping == MAP_FAILED) {
            result = errno;
        }
    }
    if (result == 0) {
        model_format(static_cast<SimState *>(mapping));
        munmap(mapping, sizeof(SimState));
        // link fails with EEXIST when path already exists, where a rename would silently replace a
        // board that another process may have mapped. It must stay after model_format, or the name
        // could lead to a half-filled file.
        if (link(temporary, path) != 0) {
            result = errno;
        }
    }
    // Runs on success and failure alike: after a link the file lives on under path, otherwise its
    // only name goes. The error was saved in result beforehand, since these calls may change
    // errno.
    unlink(temporary);
    fd.reset();
    if (result != 0 && result != EEXIST) {
        return message_fail(result, message, msize,
                            "simulated board state file %s: cannot create it: %s", path,
                            std::strerror(result));
    }
    return result;
}

// Copies a formatted path into `path`, refusing one that does not fit.
__attribute__((format(printf, 5, 6))) int format_path(char *path, std::size_t size, char *message,
                                                      std::size_t msize, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(path, size, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs without its NUL, so a length equal to size
    // is already cut: 4096 bytes hold at most 4095 characters.
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        return message_fail(ENAMETOOLONG, message, msize,
                            "simulated board state file path too long");
    }
    return 0;
}

} // namespace

int state_file_default_path(char *path, std::size_t size, char *message, std::size_t msize)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    // A relative value is passed over, since it would lead programs started in different folders
    // to different boards. stat follows links, so a link to a directory of this user is accepted.
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
        return format_path(path, size, message, msize, "%s/tovrik-sim.state", runtime);
    }
    return format_path(path, size, message, msize, "/dev/shm/tovrik-sim-%ld.state",
                       static_cast<long>(geteuid()));
}

int state_file_env_path(char *path, std::size_t size, char *message, std::size_t msize)
{
    const char *chosen = std::getenv("TOVRIK_SIM_STATE");
    if (chosen != nullptr && chosen[0] != '\0') {
        return format_path(path, size, message, msize, "%s", chosen);
    }
    return state_file_default_path(path, size, message, msize);
}

int state_file_open(const char *path, bool create, StateFile *file, char *message,
                    std::size_t msize)
{
    *file = STATE_FILE_CLOSED;
    // The first pass opens the file or, finding none, creates it; the second opens what was
    // published. Opening again, instead of keeping the creator's descriptor, sends a new file
    // through the same checks as an old one, whichever process made it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NONBLOCK and O_NOCTTY: a path that names a device (a serial line
        // waiting for its carrier, a terminal) must neither block the open nor
        // become our terminal before the check below refuses it.  No effect on
        // the regular file itself.
        // Moved above 0..2: a host program with a standard descriptor closed
        // would otherwise write its output into the board, or read it as keys.
        UniqueFd fd{descriptor_above_standard(
            open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))};
        if (fd.valid()) {
            const int result = map_checked(fd.get(), path, file, message, msize);
            if (result == 0) {
                fd.release(); // now file->fd
            }
            return result;
        }
        // O_NOFOLLOW makes open fail with ELOOP when the last part of path is a link; links among
        // the folders before it are still followed.
        if (errno == ELOOP) {
            return message_fail(
                ELOOP, message, msize,
                "simulated board state file %s: is a symbolic link; refusing to follow "
                "it",
                path);
        }
        const int error = errno;
        struct stat info;
        // Another user's 0600 file already fails in open, before map_checked can compare owners,
        // so the owner is looked up here by name. If lstat fails too, as in a folder that may not
        // be searched, the plain error text below is used.
        if ((error == EACCES || error == EPERM) && lstat(path, &info) == 0 &&
            info.st_uid != geteuid()) {
            return refuse_others_file(info.st_uid, path, message, msize);
        }
        if (error != ENOENT) {
            return message_fail(error, message, msize, "simulated board state file %s: %s", path,
                                std::strerror(error));
        }
        if (!create) {
            return message_fail(
                ENOENT, message, msize,
                "no simulated board at %s (no such file); start the console first or "
                "reset the board to create it",
                path);
        }
        const int created = create_published(path, message, msize);
        if (created != 0 && created != EEXIST) {
            return created;
        }
        // Created, or another process was first: open what is there now.
    }
    return message_fail(ENOENT, message, msize,
                        "simulated board state file %s: vanished while being created", path);
}

void state_file_close(StateFile *file)
{
    // Forgotten before munmap, while the address range is still ours: a different mapping could
    // later be placed at the same address.
    state_file_unwatch(file);
    if (file->state != nullptr) {
        munmap(file->state, sizeof(SimState));
    }
    if (file->fd >= 0) {
        close(file->fd);
    }
    *file = STATE_FILE_CLOSED;
}
