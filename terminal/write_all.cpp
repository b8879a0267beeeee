/*
 * Feeds a buffer to write_function until nothing is left or an error ends it, waiting in
 * wait_writable while the descriptor is full. A false result may come after part of the data has
 * gone out.
 */
#include "terminal/write_all.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace
{

WriteFunction write_function = ::write;

// A descriptor someone else made non-blocking: wait until it takes bytes
// again, unless it has hung up or failed.
bool wait_writable(int fd)
{
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // poll reports these three conditions though only POLLOUT was asked for.
        return ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
}

} // namespace

bool write_all(int fd, const void *data, std::size_t size)
{
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t written = write_function(fd, next, size);
        if (written > 0) {
            next += written;
            // If 4 of 10 bytes went out, the next round offers the remaining 6.
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_writable(fd)) {
                return false;
            }
        } else {
            // A result of 0 ends here too, since retrying it could loop forever.
            return false;
        }
    }
    return true;
}

void write_all_use(WriteFunction function)
{
    write_function = function != nullptr ? function : ::write;
}
