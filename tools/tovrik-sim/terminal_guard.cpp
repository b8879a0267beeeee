#include "tools/tovrik-sim/terminal_guard.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace simtool
{
namespace
{

// State the signal handler needs; only written before the handlers go in
// and after they are taken out.
struct termios saved_settings;
volatile sig_atomic_t settings_saved = 0;

constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr char LEAVE_SCREEN[] = "\x1b[?25h\x1b[?1049l";
// Ctrl-C and Ctrl-\ (the keyboard keeps ISIG), the ways a session is told to
// end, and the crash signals: none may leave the terminal raw on the
// alternate screen with the cursor hidden.
constexpr int HANDLED_SIGNALS[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP, SIGABRT,
                                   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

void write_all(const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, size);
        if (n <= 0) {
            return;
        }
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: tcsetattr and write only.
void restore_terminal()
{
    if (settings_saved) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_settings);
        write_all(LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
        settings_saved = 0;
    }
}

void on_signal(int signal_number)
{
    restore_terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

TerminalGuard::TerminalGuard()
{
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
        tcgetattr(STDIN_FILENO, &saved_settings) == 0) {
        struct termios raw_settings = saved_settings;
        // Keys one at a time and unechoed; ISIG stays on so Ctrl-C is SIGINT.
        raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw_settings.c_cc[VMIN] = 0;
        raw_settings.c_cc[VTIME] = 0;
        settings_saved = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_settings) != 0) {
            settings_saved = 0;
        } else {
            write_all(ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
        }
    }
    for (const int signal_number : HANDLED_SIGNALS) {
        std::signal(signal_number, on_signal);
    }
}

TerminalGuard::~TerminalGuard()
{
    for (const int signal_number : HANDLED_SIGNALS) {
        std::signal(signal_number, SIG_DFL);
    }
    restore_terminal();
}

bool TerminalGuard::raw() const
{
    return settings_saved != 0;
}

} // namespace simtool
