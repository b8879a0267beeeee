// A stop requested (SIGTSTP) while this process is inside a board operation
// waits until the operation ends: the operation holds the board-wide lock,
// and a program stopped with it would keep every other program using the
// board waiting until it is continued.  The board platforms bracket each
// operation with operation_begin / operation_end; a SIGTSTP handler that
// stops the process (the console's) asks operation_stop_deferred first.
// Plain loads and stores: no system call unless a stop was deferred.
// (SIGSTOP cannot be caught: a program stopped with it inside an operation
// keeps the others waiting until it is continued.)
#pragma once

#include <atomic>
#include <csignal>

extern volatile std::sig_atomic_t operation_depth;
extern volatile std::sig_atomic_t operation_stop_pending;

// Raises the deferred SIGTSTP, now that no operation is in progress.
void operation_stop_now(void);

inline void operation_begin(void)
{
    operation_depth = operation_depth + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void operation_end(void)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    operation_depth = operation_depth - 1;
    if (operation_stop_pending != 0 && operation_depth == 0) {
        operation_stop_now();
    }
}

// For a SIGTSTP handler: true when an operation is in progress, the stop
// then noted to be raised again at its end; false when the handler may stop
// the process now.
inline bool operation_stop_deferred(void)
{
    if (operation_depth > 0) {
        operation_stop_pending = 1;
        return true;
    }
    return false;
}
