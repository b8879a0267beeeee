// Which bench runs on a board: `tovrik-sim bench` leaves a small file beside
// the state file (<state file>.bench) holding its pid and its bench file,
// and removes it when it ends.  A marker whose process is gone is stale:
// it reads as no bench.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace tovrik_sim
{

struct RunningBench {
    pid_t pid = 0;
    std::string file;
};

std::string bench_marker_path(const std::string &state_path);

// The bench running on the board at `state_path`, if any.
std::optional<RunningBench> running_bench(const std::string &state_path);

// Writes this process's marker: false (errno set) when it cannot be written.
bool write_bench_marker(const std::string &state_path, const std::string &bench_file);

// Removes the marker when it is this process's.
void remove_bench_marker(const std::string &state_path);

} // namespace tovrik_sim
