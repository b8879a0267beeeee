// The floor for one pass on the simulated board: the status block's bytes
// formatted with the same formats and written with one write(2), with no
// driver, no conversion and no console services in between.
#pragma once

#include <cstddef>

struct BaselineRun {
    double seconds = 0;         // for all passes, wall clock
    std::size_t bytes_last = 0; // bytes of the last pass
};

// Formats and writes `passes` passes to `fd`, one write each.
BaselineRun run_baseline(int fd, long passes);

// The same, but with the 20 relay digits of each pass written to
// `terminal_fd` in a write of their own, as the console must when its
// standard output is redirected: the rest goes to `fd` in one write a pass.
BaselineRun run_baseline_relays_apart(int fd, int terminal_fd, long passes);
