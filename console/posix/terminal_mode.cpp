#include "console/posix/terminal_mode.h"

#include <csignal>
#include <termios.h>

namespace
{

termios saved_settings;
int saved_fd = -1;
volatile std::sig_atomic_t raw_active = 0;

} // namespace

bool terminal_mode_enter_raw(int fd)
{
    termios settings;
    if (raw_active || ::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    saved_settings = settings;
    saved_fd = fd;

    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    // Reads wait for at least one byte; the key test asks poll first.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;

    // Marked active first: a signal arriving during the change still restores.
    raw_active = 1;
    // TCSANOW keeps keys typed before the start for the first passes.
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        raw_active = 0;
        return false;
    }
    return true;
}

void terminal_mode_restore(void)
{
    if (!raw_active) {
        return;
    }
    // TCSANOW: never wait for output to drain to a terminal that may be stuck.
    ::tcsetattr(saved_fd, TCSANOW, &saved_settings);
    raw_active = 0;
}

bool terminal_mode_is_raw(void)
{
    return raw_active != 0;
}
