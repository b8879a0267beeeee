#include "bench/pass_meter/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        fail("opening a pseudo-terminal");
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        const int error = errno;
        close(master_);
        errno = error;
        fail("preparing the pseudo-terminal");
    }
    slave_path_ = name;

    // Settings are made on an open slave; this descriptor is only for that.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        const int error = errno;
        if (slave >= 0) {
            close(slave);
        }
        close(master_);
        errno = error;
        fail("reading the pseudo-terminal's settings");
    }
    cfmakeraw(&settings);
    if (tcsetattr(slave, TCSANOW, &settings) != 0 || ioctl(slave, TIOCSWINSZ, &size) != 0) {
        const int error = errno;
        close(slave);
        close(master_);
        errno = error;
        fail("setting the pseudo-terminal to raw mode");
    }
    close(slave);
}

PseudoTerminal::~PseudoTerminal()
{
    close(master_);
}
