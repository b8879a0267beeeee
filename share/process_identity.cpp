// Process identities from /proc: the pid and its start time.
#include "share/process_identity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace
{

// The start-time bits of an identity made without /proc.
constexpr std::uint32_t START_UNKNOWN = 0xFFFFFFFFu;

bool fork_handler_registered = false;

void forget_self_in_child(void)
{
    process_self_known = BOARD_NOBODY;
}

// Reads a small /proc file whole into `text` (NUL-terminated); false when
// it cannot be read.
bool read_proc(const char *path, char *text, std::size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t length = 0;
    while (length + 1 < size) {
        const ssize_t n = read(fd, text + length, size - 1 - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        length += static_cast<std::size_t>(n);
    }
    close(fd);
    text[length] = '\0';
    return length > 0;
}

} // namespace

namespace
{

// The identity in the text of a /proc/<pid>/stat, with the pid it names:
// "pid (comm) state ppid ...", where the command name may hold spaces and
// parentheses, so the fields are counted from its last ')'.
BoardWho identity_from_stat(const char *text)
{
    long pid = 0;
    if (std::sscanf(text, "%ld", &pid) != 1 || pid <= 0 || pid > 0x7FFFFFFF) {
        return BOARD_NOBODY;
    }
    const char *field = std::strrchr(text, ')');
    if (field == nullptr || field[1] != ' ') {
        return BOARD_NOBODY;
    }
    field += 2;
    const char state = *field;
    if (state == 'Z' || state == 'X' || state == 'x') {
        return BOARD_NOBODY;
    }
    // The state is field 3; the start time is field 22.
    for (int number = 3; number < 22; ++number) {
        field = std::strchr(field, ' ');
        if (field == nullptr) {
            return BOARD_NOBODY;
        }
        ++field;
    }
    unsigned long long start = 0;
    if (std::sscanf(field, "%llu", &start) != 1) {
        return BOARD_NOBODY;
    }
    return (static_cast<BoardWho>(start & 0xFFFFFFFFu) << 32) | static_cast<BoardWho>(pid);
}

} // namespace

BoardWho process_identity(long pid)
{
    if (pid <= 0 || pid > 0x7FFFFFFF) {
        return BOARD_NOBODY;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    char text[1024];
    if (!read_proc(path, text, sizeof text)) {
        return BOARD_NOBODY;
    }
    const BoardWho who = identity_from_stat(text);
    return board_who_pid(who) == pid ? who : BOARD_NOBODY;
}

bool process_alive(BoardWho who)
{
    if (who == BOARD_NOBODY) {
        return false;
    }
    if ((who >> 32) == START_UNKNOWN) {
        // Named without a start time (no /proc): the pid alone decides.
        return kill(static_cast<pid_t>(board_who_pid(who)), 0) == 0 || errno == EPERM;
    }
    return process_identity(board_who_pid(who)) == who;
}

bool process_descends_from(BoardWho ancestor)
{
    long pid = board_who_pid(process_self());
    // Bounded: a chain of parents is short, and a loop must not hang.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (pid == board_who_pid(ancestor)) {
            return process_alive(ancestor);
        }
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        char text[1024];
        const char *field = read_proc(path, text, sizeof text) ? std::strrchr(text, ')') : nullptr;
        long parent = 0;
        if (field == nullptr || std::sscanf(field, ") %*c %ld", &parent) != 1) {
            return false;
        }
        pid = parent;
    }
    return false;
}

BoardWho process_self_known = BOARD_NOBODY;

BoardWho process_self_lookup(void)
{
    if (!fork_handler_registered) {
        fork_handler_registered = pthread_atfork(nullptr, nullptr, forget_self_in_child) == 0;
    }
    // Through /proc/self, not /proc/<getpid()>: in a pid namespace of its own
    // that still sees the parent's /proc, getpid() is a number of the inner
    // namespace (1 for its first process) that /proc gives to another
    // process, while /proc/self is this process in /proc's own numbering.
    char text[1024];
    BoardWho self =
        read_proc("/proc/self/stat", text, sizeof text) ? identity_from_stat(text) : BOARD_NOBODY;
    if (self == BOARD_NOBODY) {
        self = (BoardWho{START_UNKNOWN} << 32) | static_cast<BoardWho>(getpid());
    }
    process_self_known = self;
    return self;
}

char process_state(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    char text[1024];
    const char *field = read_proc(path, text, sizeof text) ? std::strrchr(text, ')') : nullptr;
    return field != nullptr && field[1] == ' ' ? field[2] : '\0';
}

bool process_name(long pid, char *name, std::size_t size)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    char text[64];
    if (size == 0 || !read_proc(path, text, sizeof text)) {
        return false;
    }
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') {
        --length;
    }
    if (length >= size) {
        length = size - 1;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        name[i] = c < 0x20 || c >= 0x7F ? '?' : text[i];
    }
    name[length] = '\0';
    return length > 0;
}
