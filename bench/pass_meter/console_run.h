// One run of the console program for a fixed number of passes.
//
// The console takes at most one key per pass and draws the status block after
// it; 'q' ends it before drawing.  So `passes` keys 'x' (which only reset the
// relay entry) followed by 'q', all waiting before the program starts, give
// exactly `passes` draws.  The program runs on a pseudo-terminal of its own
// (its controlling terminal, stdin and, when asked, stdout), which is read
// as fast as it is written, on a fresh simulated board.
#pragma once

#include "pass_meter/syscall_tally.h"

#include <chrono>
#include <cstdint>
#include <string>

enum class ConsoleOutput {
    terminal,    // stdout is the pseudo-terminal
    null_device, // stdout is /dev/null; the terminal gets only direct output
};

struct ConsoleRunPlan {
    std::string console; // path of the console program
    long passes = 0;
    ConsoleOutput output = ConsoleOutput::terminal;
    bool trace_writes = false;      // count write system calls (ptrace)
    std::string allocation_counter; // non-empty: the LD_PRELOAD counting library
    std::chrono::seconds deadline{120};
};

struct ConsoleRun {
    double seconds = 0;             // start to end, wall clock
    std::uint64_t screen_bytes = 0; // bytes the terminal received
    long draws_seen = 0;            // "ESC[14A" (the end of a pass) on the terminal
    WriteTally writes;              // when traced
    long allocations = -1;          // when counted: calls over the whole run
};

// Runs the console as told and waits for it to end.  Throws
// std::runtime_error with a one-line reason when it cannot be started, does
// not end within the deadline, or ends other than with status 0.
ConsoleRun run_console(const ConsoleRunPlan &plan);
