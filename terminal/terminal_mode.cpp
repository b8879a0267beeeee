#include "terminal/terminal_mode.h"

#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "terminal/write_all.h"

namespace
{

struct ScreenText {
    const char *text;
    std::size_t size;
};

termios saved_settings; // as found at entry
termios taken_settings; // the mode, for resume
int saved_fd = -1;
volatile std::sig_atomic_t raw_active = 0;
volatile std::sig_atomic_t suspended = 0;

int text_fd = -1;
ScreenText enter_text{nullptr, 0};
ScreenText leave_text{nullptr, 0};
volatile std::sig_atomic_t skip_leave_text = 0;

ScreenText screen_text(const char *text)
{
    return {text, text != nullptr ? std::strlen(text) : 0};
}

void write_text(const ScreenText &text)
{
    if (text.size > 0) {
        write_all(text_fd, text.text, text.size);
    }
}

void make_raw(termios *settings)
{
    settings->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                                ICRNL | IXON | IXOFF);
    settings->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings->c_cflag |= CS8;
}

void make_keys(termios *settings)
{
    settings->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
}

bool enter(int fd, void (*change)(termios *))
{
    termios settings;
    if (raw_active || suspended || ::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    saved_settings = settings;
    saved_fd = fd;
    skip_leave_text = 0;

    change(&settings);
    // Reads wait for at least one byte; the key test asks poll first.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    taken_settings = settings;

    // Marked active first: a signal arriving during the change still restores.
    raw_active = 1;
    // TCSANOW keeps keys typed before the start for the first passes.
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        raw_active = 0;
        return false;
    }
    write_text(enter_text);
    return true;
}

// The settings as found, then the leave text.  The flag is cleared last, so
// that a signal arriving meanwhile repeats the restore rather than skips it.
void put_back()
{
    // TCSANOW: never wait for output to drain to a terminal that may be stuck.
    ::tcsetattr(saved_fd, TCSANOW, &saved_settings);
    if (!skip_leave_text) {
        write_text(leave_text);
    }
}

} // namespace

bool terminal_mode_enter_raw(int fd)
{
    return enter(fd, make_raw);
}

bool terminal_mode_enter_keys(int fd)
{
    return enter(fd, make_keys);
}

void terminal_mode_screen_texts(int fd, const char *on_enter, const char *on_leave)
{
    if (raw_active || suspended) {
        return;
    }
    text_fd = fd;
    enter_text = screen_text(on_enter);
    leave_text = screen_text(on_leave);
}

void terminal_mode_skip_leave_text(void)
{
    skip_leave_text = 1;
}

void terminal_mode_restore(void)
{
    if (raw_active) {
        put_back();
        raw_active = 0;
    }
    suspended = 0;
}

bool terminal_mode_is_raw(void)
{
    return raw_active != 0;
}

void terminal_mode_suspend(void)
{
    if (!raw_active) {
        return;
    }
    put_back();
    suspended = 1;
    raw_active = 0;
}

void terminal_mode_resume(void)
{
    if (!suspended) {
        return;
    }
    // Continued in the background (bg): the terminal is the shell's until
    // the process is brought back (fg), whose SIGCONT resumes.  A terminal
    // that is not our controlling one has no foreground to compare.
    const pid_t foreground = ::tcgetpgrp(saved_fd);
    if (foreground > 0 && foreground != ::getpgrp()) {
        return;
    }
    raw_active = 1;
    suspended = 0;
    ::tcsetattr(saved_fd, TCSANOW, &taken_settings);
    write_text(enter_text);
}
