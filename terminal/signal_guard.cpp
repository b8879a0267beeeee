#include "terminal/signal_guard.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "os/mapping_faults.h"
#include "os/operation_guard.h"
#include "terminal/terminal_mode.h"
#include "terminal/terminal_window.h"

namespace
{

// Signals whose default action ends the process.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM,   SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF};
constexpr int signal_count = sizeof ending_signals / sizeof ending_signals[0];

struct sigaction previous_actions[signal_count];
struct sigaction previous_stop_action;
struct sigaction previous_continue_action;
bool installed = false;

void restore_and_reraise(int signal_number)
{
    end_by_signal(signal_number);
}

// A bus error may be a file mapping cut short under the program, which the
// owner of the mapping repairs and then ends the program itself, cleanly;
// any other ends it as above.
void restore_unless_repaired(int signal_number, siginfo_t *info, void *)
{
    if (mapping_faults_repair(info)) {
        return;
    }
    end_by_signal(signal_number);
}

// Continued (after our own stop, or a SIGSTOP that no handler sees): the
// mode and the screen again, and a whole redraw, since the shell wrote over
// the screen meanwhile.
void take_terminal_again(int)
{
    const int saved_errno = errno;
    terminal_mode_resume();
    terminal_repaint_request();
    errno = saved_errno;
}

// SIGTSTP (Ctrl-Z in a keys mode, or sent from outside): the terminal as it
// was found, then the stop itself, with the default action.  Execution goes
// on here once the process is continued.  Inside a board operation the stop
// waits for its end (os/operation_guard.h), so that the board is never left
// locked by a stopped console.
void stop_with_terminal_back(int)
{
    if (operation_stop_deferred()) {
        return;
    }
    const int saved_errno = errno;
    terminal_mode_suspend();
    operation_stop_as_default(); // stops here until SIGCONT
    errno = saved_errno;
    take_terminal_again(SIGCONT);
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
    struct sigaction bus_handler = handler;
    bus_handler.sa_sigaction = restore_unless_repaired;
    bus_handler.sa_flags = SA_SIGINFO;
    for (int i = 0; i < signal_count; ++i) {
        ::sigaction(ending_signals[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler != SIG_IGN) {
            ::sigaction(ending_signals[i], ending_signals[i] == SIGBUS ? &bus_handler : &handler,
                        nullptr);
        }
    }
    // A stop puts the terminal back first; continuing takes it again.  A
    // program started with SIGTSTP ignored (no job control) keeps it ignored.
    ::sigaction(SIGTSTP, nullptr, &previous_stop_action);
    ::sigaction(SIGCONT, nullptr, &previous_continue_action);
    if (previous_stop_action.sa_handler != SIG_IGN) {
        struct sigaction stop_handler {
        };
        stop_handler.sa_handler = stop_with_terminal_back;
        sigfillset(&stop_handler.sa_mask);
        ::sigaction(SIGTSTP, &stop_handler, nullptr);
        struct sigaction continue_handler {
        };
        continue_handler.sa_handler = take_terminal_again;
        sigfillset(&continue_handler.sa_mask);
        continue_handler.sa_flags = SA_RESTART;
        ::sigaction(SIGCONT, &continue_handler, nullptr);
    }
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
    ::sigaction(SIGCONT, &previous_continue_action, nullptr);
    installed = false;
}
