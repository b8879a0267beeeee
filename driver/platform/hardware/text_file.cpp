// Whole small text files, such as /proc/ioports, into a fixed buffer.
#include "text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "os/unique_fd.h"

// Calls read until end of file or a full buffer, since one call may return only part of a /proc
// file.
long read_text_file(const char *path, char *buf, std::size_t size)
{
    const UniqueFd fd{open(path, O_RDONLY | O_CLOEXEC)};
    // Size 0 has to stop here: size - 1 below would wrap around to a huge count.
    if (!fd.valid() || size == 0)
        return -1;
    std::size_t used = 0;
    while (used < size - 1) {
        const ssize_t n = read(fd.get(), buf + used, size - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    buf[used] = '\0';
    return static_cast<long>(used);
}
