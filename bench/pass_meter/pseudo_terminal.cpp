/*
 * Creates the master, unlocks its slave and records the slave's path, then sets raw mode and the
 * window size through a slave descriptor that lasts only as long as the constructor. The settings
 * belong to the terminal and not to that descriptor, so whoever opens slave_path() later finds
 * them in place while the master stays open.
 */
#include "pass_meter/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace
{

// Reads errno, so it must directly follow the call that failed.
[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    master_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid()) {
        fail("opening a pseudo-terminal");
    }
    char name[128];
    if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0 ||
        ptsname_r(master_.get(), name, sizeof name) != 0) {
        fail("preparing the pseudo-terminal");
    }
    slave_path_ = name;

    // Settings are made on an open slave; this descriptor is only for that.
    const UniqueFd slave{open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)};
    termios settings{};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (!slave.valid() || tcgetattr(slave.get(), &settings) != 0) {
        fail("reading the pseudo-terminal's settings");
    }
    cfmakeraw(&settings);
    if (tcsetattr(slave.get(), TCSANOW, &settings) != 0 ||
        ioctl(slave.get(), TIOCSWINSZ, &size) != 0) {
        fail("setting the pseudo-terminal to raw mode");
    }
}
