#include "os/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool standard_descriptors_ensure(void)
{
    // open() takes the lowest free number, so each closed one of 0..2 is
    // filled in turn; the first descriptor above 2 means all three are open.
    for (;;) {
        const int fd = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (fd < 0) {
            return false;
        }
        if (fd > 2) {
            ::close(fd);
            return true;
        }
    }
}

int descriptor_above_standard(int fd)
{
    if (fd < 0 || fd > 2) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}
