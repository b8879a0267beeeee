/*
 * Runs a program as a child process with given input, arguments and environment, and collects its
 * exit and output. The constructor writes the input to a file in a fresh temporary directory,
 * forks and executes; stdout and stderr normally go to files there, so a child that prints a lot
 * never blocks on its parent. Waiting polls those files or the process, and the destructor kills a
 * child not yet reaped and removes the directory. All of them share pid_, which is -1 once the
 * child has been reaped. run() does the whole sequence in one call.
 */
#include "tests/programs/spawn.h"

#include "tests/support/child_env.h"

#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace spawn
{
namespace
{

// Reads errno, so it has to be called right after the call that failed.
[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// In the child: `fd` becomes `target`.
bool put(int fd, int target)
{
    if (fd < 0) {
        return false;
    }
    // Already in place: duplicating and then closing would close the target itself.
    if (fd == target) {
        return true;
    }
    const bool moved = dup2(fd, target) == target;
    close(fd);
    return moved;
}

} // namespace

Program::Program(const Options &options)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrik-spawn-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    dir_ = pattern;
    const std::string in_path = dir_ + "/in";
    {
        std::ofstream(in_path, std::ios::binary) << options.input;
    }
    const std::string out_path = options.output_to.empty() ? dir_ + "/out" : options.output_to;
    const std::string err_path = dir_ + "/err";

    std::vector<std::string> env_text = test_support::child_environment(options.env);
    std::vector<char *> env = test_support::exec_pointers(env_text);
    // argv holds pointers into these strings, so they must stay alive and unchanged until the
    // exec. All of this is built before the fork, which spares the child from allocating memory.
    std::vector<std::string> argv_text = options.argv;
    std::vector<char *> argv;
    for (std::string &a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // A pipe whose read end is closed before the fork: had the parent kept
    // it until after, a child quick to write could fill the pipe instead of
    // finding no reader.
    int pipe_ends[2] = {-1, -1};
    if (options.output_to_closed_pipe) {
        if (pipe(pipe_ends) != 0) {
            fail("pipe");
        }
        close(pipe_ends[0]);
    }
    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        setsid(); // no controlling terminal: nothing reaches the tester's screen
        const int out = options.output_to_closed_pipe
                            ? pipe_ends[1]
                            : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Stops at the first failure; a failed open arrives in put() as -1.
        const bool ready =
            put(open(options.input.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY), 0) &&
            put(out, 1) && put(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (!ready) {
            // 126 means the descriptors could not be set up, 127 below that the program could not
            // be executed. _exit leaves the parent's exit handlers and copied stdio buffers alone.
            _exit(126);
        }
        if (options.ignore_sigpipe) {
            ::signal(SIGPIPE, SIG_IGN); // an ignored signal stays ignored across exec
        }
        // Done last: an open takes the lowest free number, so closing this earlier could let one
        // of the files above land on it.
        if (options.closed) {
            close(*options.closed);
        }
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    if (options.output_to_closed_pipe) {
        close(pipe_ends[1]);
    }
}

Program::~Program()
{
    // The guard matters, because kill() with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool Program::wait_output(std::size_t bytes, std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    const std::string out_path = dir_ + "/out";
    while (std::chrono::steady_clock::now() < end) {
        struct stat info;
        // Counts all bytes written so far, not those since the last call.
        if (stat(out_path.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::optional<Ended> Program::wait_exit(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    int wait_status = 0;
    for (;;) {
        // The child is looked at before the clock, so even a deadline of zero notices one that has
        // already ended.
        const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    // From here on signal() and the destructor do nothing to this number, which the system may
    // give to another process.
    pid_ = -1;
    Ended ended;
    if (WIFEXITED(wait_status)) {
        ended.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        ended.signal = WTERMSIG(wait_status);
    }
    ended.out = test_support::read_file(dir_ + "/out");
    ended.err = test_support::read_file(dir_ + "/err");
    return ended;
}

void Program::signal(int number) const
{
    if (pid_ > 0) {
        kill(pid_, number);
    }
}

Ended run(const Options &options)
{
    Program program(options);
    std::optional<Ended> ended = program.wait_exit();
    if (!ended) {
        Ended none;
        // No exit status is negative, so -2 stands apart as "did not end in time". Leaving the
        // function then kills the child.
        none.status = -2;
        return none;
    }
    return *ended;
}

} // namespace spawn
