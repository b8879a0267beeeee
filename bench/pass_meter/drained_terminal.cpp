/*
 * Opens the slave side for the caller to write to and starts a thread that reads and discards what
 * arrives at the master, so that writes do not stall on a full terminal buffer.
 */
#include "pass_meter/drained_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

DrainedTerminal::DrainedTerminal()
{
    slave_ = open(terminal_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        throw std::system_error(errno, std::generic_category(), "opening the pseudo-terminal");
    }
    const int master = terminal_.master();
    // The slave must be open before this thread starts: with no slave open the first read would
    // fail and end the reader.
    reader_ = std::thread([master] {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return; // EIO once the slave side is closed
            }
        }
    });
}

DrainedTerminal::~DrainedTerminal()
{
    // Closing comes before joining, because the close is what makes the blocked read return and
    // the thread end.
    close(slave_);
    reader_.join();
}
