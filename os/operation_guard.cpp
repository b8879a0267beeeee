/*
 * Raises a deferred stop, its mark cleared first so that it is not repeated.
 */
#include "os/operation_guard.h"

volatile std::sig_atomic_t operation_depth = 0;
volatile std::sig_atomic_t operation_stop_pending = 0;

void operation_stop_now(void)
{
    operation_stop_pending = 0;
    std::raise(SIGTSTP);
}
