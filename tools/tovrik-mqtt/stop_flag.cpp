/*
 * Records the last stop signal in one flag, which the handler sets and stop_signal() reads.
 */
#include "stop_flag.h"

#include <csignal>
#include <initializer_list>

namespace tovrik_mqtt
{
namespace
{

// This type can be written whole inside a signal handler.
volatile std::sig_atomic_t stop_number = 0;

void on_stop(int number)
{
    stop_number = number;
}

} // namespace

void install_stop_signals()
{
    struct sigaction action {
    };
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Writing to a closed connection then fails with EPIPE instead of killing the daemon.
    sigaction(SIGPIPE, &ignore, nullptr);
}

int stop_signal()
{
    return stop_number;
}

} // namespace tovrik_mqtt
