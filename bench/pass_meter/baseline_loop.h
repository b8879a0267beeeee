// The floor for one pass on the simulated board: the status block's bytes
// formatted with the same formats and written with one write(2), with no
// driver, no conversion and no console services in between.
#pragma once

#include <cstddef>

struct BaselineRun {
    double seconds = 0;         // for all passes, wall clock
    std::size_t bytes_last = 0; // bytes of the last pass
};

// Formats and writes `passes` passes to `fd`.
BaselineRun run_baseline(int fd, long passes);
