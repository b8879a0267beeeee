// tovrik-bench-latency: how long after a relay change the simulated unit's
// answer is on the board.  Starts the real `tovrik-sim bench` on a board of
// its own with an input that follows relay 5 after a stated delay, switches
// the relay through the driver as any program does, and times each change
// from the moment the relay latched until the input reads back, less the
// stated delay.  Prints the figures; asserts nothing.
//
//   tovrik-bench-latency              delays of 0, 20 and 50 ms, 200 changes each
//   tovrik-bench-latency MS CHANGES   one run
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <tovrik.h>

#include "sim/sim_control.h"

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;
constexpr unsigned RELAY = 5;
constexpr unsigned INPUT = 3;

struct Figures {
    double median_ms;
    double p99_ms;
    double worst_ms;
};

double at(const std::vector<double> &sorted, double part)
{
    const std::size_t index =
        static_cast<std::size_t>(part * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

bool input_is(const sim::SimBoard &board, bool level)
{
    return ((board.snapshot().inputs >> INPUT) & 1u) == (level ? 1u : 0u);
}

// Waits for the input to read `level`; the time it was first seen.
Clock::time_point seen(const sim::SimBoard &board, bool level)
{
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
    while (!input_is(board, level)) {
        if (Clock::now() > give_up) {
            std::fprintf(stderr, "tovrik-bench-latency: input %u never answered\n", INPUT);
            std::exit(1);
        }
    }
    return Clock::now();
}

Figures run(const std::string &folder, int delay_ms, int changes)
{
    const std::string bench_file = folder + "/bench.toml";
    std::ofstream(bench_file, std::ios::trunc)
        << "[relays]\nuut_power = " << RELAY << "\n[inputs]\nuut_ready = " << INPUT
        << "\n[simulate.inputs]\nuut_ready = { follows = \"uut_power\", delay = \"" << delay_ms
        << " ms\" }\n";
    sim::SimBoard board;
    if (!board.open(folder + "/board.state", sim::OpenMode::create).ok()) {
        std::fprintf(stderr, "tovrik-bench-latency: cannot open the board\n");
        std::exit(1);
    }
    relay_clear(RELAY);

    pid_t bench = 0;
    const char *tool = TOVRIK_SIM_TOOL;
    char *argv[] = {const_cast<char *>(tool), const_cast<char *>("bench"),
                    const_cast<char *>(bench_file.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&bench, tool, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "tovrik-bench-latency: cannot start %s\n", tool);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The bench is running once it answers a change.
    relay_set(RELAY);
    seen(board, true);
    relay_clear(RELAY);
    seen(board, false);

    std::vector<double> late;
    const auto stated = std::chrono::milliseconds(delay_ms);
    for (int i = 0; i < changes; ++i) {
        const bool on = i % 2 == 0;
        // Changes land at different points of the bench's look period.
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 137 * (i % 7)));
        if (on) {
            relay_set(RELAY);
        } else {
            relay_clear(RELAY);
        }
        const Clock::time_point latched = Clock::now();
        const Clock::time_point answered = seen(board, on);
        late.push_back(
            std::chrono::duration<double, std::milli>(answered - latched - stated).count());
    }
    kill(bench, SIGINT);
    waitpid(bench, nullptr, 0);
    std::sort(late.begin(), late.end());
    return {at(late, 0.5), at(late, 0.99), late.back()};
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::pair<int, int>> runs = {{0, 200}, {20, 200}, {50, 100}};
    if (argc == 3) {
        runs = {{std::atoi(argv[1]), std::atoi(argv[2])}};
    }
    char pattern[] = "/tmp/tovrik-bench-latency-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string folder = pattern;
    setenv("TOVRIK_SIM_STATE", (folder + "/board.state").c_str(), 1);
    unsetenv("TOVRIK_BENCH");
    char why[512];
    {
        sim::SimBoard board;
        (void)board.open(folder + "/board.state", sim::OpenMode::create);
    }
    if (tovrik_open(why, sizeof why) != 0) {
        std::fprintf(stderr, "tovrik-bench-latency: %s\n", why);
        return 1;
    }
    std::printf("relay change to the simulated unit's answer, beyond the stated delay\n");
    std::printf("%8s %8s %12s %12s %12s\n", "delay", "changes", "median", "p99", "worst");
    for (const auto &[delay, changes] : runs) {
        const Figures figures = run(folder, delay, changes);
        std::printf("%5d ms %8d %9.3f ms %9.3f ms %9.3f ms\n", delay, changes, figures.median_ms,
                    figures.p99_ms, figures.worst_ms);
    }
    tovrik_close();
    std::filesystem::remove_all(folder);
    return 0;
}
