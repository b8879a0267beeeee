/*
 * Keeps the marker that tells other processes which bench runs on a board: a line with the pid,
 * then one with the bench file. running_bench() reads it back and asks the kernel whether that
 * process exists, and remove_bench_marker() relies on it to delete only its own.
 */
#include "bench_marker.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace tovrik_sim
{

std::string bench_marker_path(const std::string &state_path)
{
    return state_path + ".bench";
}

std::optional<RunningBench> running_bench(const std::string &state_path)
{
    std::ifstream marker(bench_marker_path(state_path));
    RunningBench bench;
    // Zero and negative pids are refused because kill() would take them as process groups.
    if (!(marker >> bench.pid) || bench.pid <= 0) {
        return std::nullopt;
    }
    // Skips the newline after the pid, or getline() would return an empty name.
    marker.ignore(1);
    std::getline(marker, bench.file);
    // A process of another user still counts (EPERM): it is there.
    if (::kill(bench.pid, 0) != 0 && errno != EPERM) {
        return std::nullopt;
    }
    return bench;
}

bool write_bench_marker(const std::string &state_path, const std::string &bench_file)
{
    // Written aside and renamed, so that a reader never sees half of it.
    const std::string path = bench_marker_path(state_path);
    const std::string aside = path + "." + std::to_string(::getpid());
    {
        std::ofstream marker(aside, std::ios::trunc);
        marker << ::getpid() << "\n" << bench_file << "\n";
        // Flushed before the test, so that a failed write shows here.
        marker.flush();
        if (!marker) {
            std::remove(aside.c_str());
            return false;
        }
    }
    if (std::rename(aside.c_str(), path.c_str()) != 0) {
        // remove() may overwrite the errno the caller is to see.
        const int error = errno;
        std::remove(aside.c_str());
        errno = error;
        return false;
    }
    return true;
}

void remove_bench_marker(const std::string &state_path)
{
    const auto bench = running_bench(state_path);
    if (bench && bench->pid == ::getpid()) {
        std::remove(bench_marker_path(state_path).c_str());
    }
}

} // namespace tovrik_sim
