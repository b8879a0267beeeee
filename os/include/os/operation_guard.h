// A stop requested (SIGTSTP) while this process is inside a board operation
// waits until the operation ends: the operation holds the board-wide lock,
// and a program stopped with it would keep every other program using the
// board waiting until it is continued.  The board platforms bracket each
// operation with operation_begin / operation_end; a SIGTSTP handler that
// stops the process (the console's) asks operation_stop_deferred first.
// Plain loads and stores: no system call unless a stop was deferred.
// A program that left SIGTSTP at its default (a C program, Python) gets
// operation_stop_install's handler when it claims the board, which does the
// same and then stops as the default would.
// (SIGSTOP cannot be caught: a program stopped with it inside an operation
// keeps the others waiting until it is continued.)
#pragma once

#include <atomic>
#include <csignal>

extern volatile std::sig_atomic_t operation_depth;
extern volatile std::sig_atomic_t operation_stop_pending;
// Set while an operation only waits for the lock (holds nothing yet): a
// stop then stops the process at once.
extern volatile std::sig_atomic_t operation_waiting;

// Raises the deferred SIGTSTP, now that no operation is in progress.
void operation_stop_now(void);

// From inside a SIGTSTP handler: stops the process as SIGTSTP's default
// action would, and goes on once it is continued, with the handler and the
// signal mask as they were and errno kept.  Async-signal-safe.
void operation_stop_as_default(void);

// Installs the deferring SIGTSTP handler when SIGTSTP is at its default
// (not caught, not ignored); once per process.
void operation_stop_install(void);

// Around a wait for the lock inside an operation: a stop that came while
// the operation could not stop is carried out now, and one that comes
// during the wait stops the process at once.
inline void operation_wait_begin(void)
{
    operation_waiting = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (operation_stop_pending != 0) {
        operation_stop_now();
    }
}
inline void operation_wait_end(void)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    operation_waiting = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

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
    if (operation_depth > 0 && operation_waiting == 0) {
        operation_stop_pending = 1;
        return true;
    }
    return false;
}
