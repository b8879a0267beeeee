// Per-pass figures of the console, from two runs of different lengths: what
// start-up and exit cost is the same in both and drops out of the difference.
#pragma once

#include "pass_meter/console_run.h"

#include <string>

struct PassCounts {
    double terminal_writes = 0;        // write system calls to the terminal, per pass
    double null_writes = 0;            // ... to /dev/null
    double other_writes = 0;           // ... anywhere else (files, pipes)
    double terminal_bytes = 0;         // bytes per pass to the terminal
    double null_bytes = 0;             // bytes per pass to /dev/null
    long allocations_after_start = -1; // heap allocations made by the passes
    long draws_seen = -1;              // in the longer run, when stdout is the terminal
    long passes = 0;                   // in the longer run
};

// Traces both runs (and counts allocations when `allocation_counter` names
// the counting library).  Throws std::runtime_error as run_console does.
PassCounts measure_counts(const std::string &console, const std::string &allocation_counter,
                          ConsoleOutput output, long short_passes, long long_passes);

// Seconds per pass: the least, over `repeats` pairs of untraced runs, of the
// difference in wall time divided by the difference in passes (the least is
// the run that other work on the machine disturbed least).
double measure_seconds_per_pass(const std::string &console, ConsoleOutput output, long short_passes,
                                long long_passes, int repeats);
