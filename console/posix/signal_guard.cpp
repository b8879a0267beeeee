#include "console/posix/signal_guard.h"

#include <csignal>
#include <unistd.h>

#include "console/posix/terminal_mode.h"

namespace
{

// Signals whose default action ends the process.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM,   SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];

struct sigaction previous_actions[signal_count];
struct sigaction previous_stop_action;
bool installed = false;

void restore_and_reraise(int signal_number)
{
    end_by_signal(signal_number);
}

} // namespace

[[noreturn]] void end_by_signal(int signal_number)
{
    terminal_mode_restore();
    struct sigaction fallback {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    // Only reached for a signal whose default is not to end the process.
    ::_exit(128 + signal_number);
}

void signal_guard_install(void)
{
    if (installed) {
        return;
    }
    struct sigaction handler {
    };
    handler.sa_handler = restore_and_reraise;
    sigfillset(&handler.sa_mask); // no second signal while the terminal is being put back
    for (int i = 0; i < signal_count; ++i) {
        ::sigaction(ending_signals[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler != SIG_IGN) {
            ::sigaction(ending_signals[i], &handler, nullptr);
        }
    }
    // A program that should stop rather than ignore SIGTSTP would handle it
    // here: terminal_mode_suspend, then stop with the default action; and on
    // SIGCONT terminal_mode_resume and terminal_repaint_request.
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTSTP, &ignore, &previous_stop_action);
    installed = true;
}

void signal_guard_remove(void)
{
    if (!installed) {
        return;
    }
    for (int i = 0; i < signal_count; ++i) {
        ::sigaction(ending_signals[i], &previous_actions[i], nullptr);
    }
    ::sigaction(SIGTSTP, &previous_stop_action, nullptr);
    installed = false;
}
