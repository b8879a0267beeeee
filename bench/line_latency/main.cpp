// tovrik-line-latency: how long after an input changes on the simulated
// board a script learns of it, through `tovrik-io-sim wait` (the program
// ends) and `tovrik-io-sim monitor` (its line arrives).  Each trial starts
// the program on a board of its own, lets it settle into its polling, flips
// the input at a random moment through the panel's control interface and
// times the answer.  Prints the figures; asserts nothing.
//
//   tovrik-line-latency [TRIALS]     200 trials of each by default
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_control.h"

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;
constexpr unsigned INPUT = 5;

struct Child {
    pid_t pid = -1;
    int out = -1; // its standard output, read end
};

// The program with TOVRIK_SIM_STATE set to `state` and its stdout a pipe.
Child start(const std::vector<std::string> &args, const std::string &state)
{
    std::vector<std::string> env = {"TOVRIK_SIM_STATE=" + state};
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("TOVRIK_", 0) != 0) {
            env.emplace_back(*entry);
        }
    }
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    Child child;
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

// Until the program holds the board and has read it for a while.
void settled(const sim::SimBoard &board, pid_t pid)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::uint64_t first = 0;
    while (Clock::now() < deadline) {
        const std::uint64_t count = board.state()->trace_count;
        if (board.snapshot().used_by(pid)) {
            if (first == 0) {
                first = count;
            } else if (count > first + 200) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::fprintf(stderr, "process %d never settled into reading the board\n", pid);
    std::exit(1);
}

struct Figures {
    double median_ms, p90_ms, max_ms;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

// One trial: the change at a random moment within 20 ms of settling, timed
// to the answer (`ends`: the program's end; else its first line).
double trial(const std::string &state, const std::vector<std::string> &args, bool ends,
             std::mt19937 &random)
{
    sim::SimBoard board;
    if (const sim::SimStatus opened = board.open(state, sim::OpenMode::create); !opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.message.c_str());
        std::exit(1);
    }
    board.reset();
    board.set_input(INPUT, false);
    const Child child = start(args, state);
    settled(board, child.pid);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    const auto changed = Clock::now();
    board.set_input(INPUT, true);
    Clock::time_point answered;
    if (ends) {
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        answered = Clock::now();
    } else {
        char byte = 0;
        while (::read(child.out, &byte, 1) == 1 && byte != '\n') {
        }
        answered = Clock::now();
        ::kill(child.pid, SIGINT);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
    }
    ::close(child.out);
    return std::chrono::duration<double, std::milli>(answered - changed).count();
}

} // namespace

int main(int argc, char **argv)
{
    const int trials = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string state = (std::filesystem::temp_directory_path() /
                               ("tovrik-line-latency-" + std::to_string(::getpid()) + ".state"))
                                  .string();
    std::mt19937 random(12345);
    const struct {
        const char *name;
        std::vector<std::string> args;
        bool ends;
    } runs[] = {
        {"wait", {TOVRIK_IO_SIM, "wait", std::to_string(INPUT), "1", "--timeout", "20000"}, true},
        {"monitor", {TOVRIK_IO_SIM, "monitor", "--count", "1"}, false},
    };
    std::printf("%-8s %7s %8s %8s %8s\n", "program", "trials", "median", "p90", "max");
    for (const auto &run : runs) {
        std::vector<double> ms;
        for (int n = 0; n < trials; ++n) {
            ms.push_back(trial(state, run.args, run.ends, random));
        }
        const Figures f = figures(ms);
        std::printf("%-8s %7d %6.3f ms %5.3f ms %5.3f ms\n", run.name, trials, f.median_ms,
                    f.p90_ms, f.max_ms);
    }
    std::filesystem::remove(state);
    return 0;
}
