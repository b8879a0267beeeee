/*
 * Keeps the state shared by board operations and the SIGTSTP handler: a stop arriving
 * mid-operation is only noted, then raised again, and the handler briefly restores the default
 * action to stop the process.
 */
#include "os/operation_guard.h"

#include <cerrno>
#include <signal.h>

volatile std::sig_atomic_t operation_depth = 0;
volatile std::sig_atomic_t operation_stop_pending = 0;
volatile std::sig_atomic_t operation_waiting = 0;

void operation_stop_now(void)
{
    // Cleared before the raise, since the handler may note a new stop that a later clear would
    // lose.
    operation_stop_pending = 0;
    std::raise(SIGTSTP);
}

void operation_stop_as_default(void)
{
    const int saved_errno = errno;
    struct sigaction stop {
    };
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {
    };
    ::sigaction(SIGTSTP, &stop, &ours);
    // SIGTSTP is blocked while its own handler runs; unless unblocked, the raise would stay
    // pending and not stop here.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(SIGTSTP); // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = saved_errno;
}

namespace
{

bool stop_installed = false;

// Stops as the default action would, unless an operation is in progress.
void stop_after_operation(int)
{
    if (!operation_stop_deferred()) {
        operation_stop_as_default();
    }
}

} // namespace

void operation_stop_install(void)
{
    if (stop_installed) {
        return;
    }
    // Set before the checks, so a disposition found unsuitable is not looked at again.
    stop_installed = true;
    struct sigaction found {
    };
    // With SA_SIGINFO set, the handler is in sa_sigaction, so sa_handler is not consulted.
    if (::sigaction(SIGTSTP, nullptr, &found) != 0 || (found.sa_flags & SA_SIGINFO) != 0 ||
        found.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {
    };
    action.sa_handler = stop_after_operation;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
}
