/*
 * Runs a program as a child process and gathers how it ended and what it wrote. Program opens the
 * capture files in a temporary directory, start_program prepares path, arguments and environment,
 * and start_child forks; the child sets up its signals and descriptors in wire_child and then
 * calls execve. The parent polls with waitpid up to a deadline and reads the captures once the
 * child is reaped. A pid_ above zero means a child still to be killed and reaped.
 */
#include "support/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace test_support
{
namespace
{

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's path as execve needs it: PATH is searched here, before the
// fork, so that the child does nothing but async-signal-safe calls.
std::string resolve(const std::string &program)
{
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets a trailing empty entry count: with `/bin:` the second round starts at 5, the size,
    // finds an empty name and looks in the current directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return program;
}

// In the child: `fd` (or /dev/null for -1) becomes `target`.
bool put(int fd, int target)
{
    if (fd < 0) {
        fd = ::open("/dev/null", O_RDWR);
        if (fd < 0) {
            return false;
        }
    }
    // dup2 leaves close-on-exec off on the copy, so files opened with O_CLOEXEC still reach the
    // program. The numbers can be equal when /dev/null lands on a free `target`.
    return fd == target || ::dup2(fd, target) == target;
}

// In the child, from fork to `body`: async-signal-safe calls only.
void wire_child(const ChildWiring &wiring)
{
    // The signal mask and ignored signals outlast exec, so the runner's would change how the
    // program behaves.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {
    };
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        sigaction(s, &dfl, nullptr); // fails harmlessly for KILL, STOP and unused numbers
    }
    if (wiring.ignore_sigpipe) {
        ::signal(SIGPIPE, SIG_IGN); // an ignored signal stays ignored across exec
    }
    // A new session: away from the test runner's terminal.
    if (::setsid() < 0 || (wiring.terminal >= 0 && ::ioctl(wiring.terminal, TIOCSCTTY, 0) < 0)) {
        _exit(126);
    }
    // Above every descriptor that is to be moved, so that no dup2 below
    // overwrites one still to come.
    int from[4] = {wiring.in, wiring.out, wiring.err, wiring.report};
    // With in 1 and out 0, dup2(1, 0) would destroy out before its turn; copied first, they become
    // 10 and 11 if those are free. A -1 stays as it is.
    for (int &fd : from) {
        if (fd >= 0 && fd <= 3) {
            fd = ::fcntl(fd, F_DUPFD, 10);
            if (fd < 0) {
                _exit(126);
            }
        }
    }
    if (!put(from[0], 0) || !put(from[1], 1) || !put(from[2], 2) ||
        (from[3] >= 0 && ::dup2(from[3], 3) != 3)) {
        _exit(126);
    }
    ::close_range(from[3] >= 0 ? 4 : 3, ~0U, 0);
    // Done last, since put has just filled 0 to 2, with /dev/null at least.
    if (wiring.closed) {
        ::close(*wiring.closed);
    }
}

} // namespace

Ended ended_from(int wait_status)
{
    Ended ended;
    if (WIFEXITED(wait_status)) {
        ended.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        ended.signal = WTERMSIG(wait_status);
    }
    return ended;
}

std::string describe(const Ended &end)
{
    if (end.signaled()) {
        const char *name = ::strsignal(end.signal);
        return "signal " + std::to_string(end.signal) + " (" + (name != nullptr ? name : "?") + ")";
    }
    if (end.status == -2) {
        return "still running";
    }
    return "exit " + std::to_string(end.status);
}

pid_t start_child(const ChildWiring &wiring, const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        wire_child(wiring);
        // _exit, not exit: the runner's exit handlers and unwritten stdio buffers, copied by the
        // fork, must not run here as well.
        _exit(body());
    }
    return pid;
}

pid_t start_program(const std::vector<std::string> &argv, const EnvList &env,
                    const ChildWiring &wiring)
{
    // Everything the child needs is built before the fork.
    const std::string path = resolve(argv.at(0));
    std::vector<std::string> argv_text = argv;
    std::vector<char *> argv_pointers = exec_pointers(argv_text);
    std::vector<std::string> env_text = child_environment(env);
    std::vector<char *> env_pointers = exec_pointers(env_text);
    const std::string cannot = "cannot execute " + path + "\n";
    return start_child(wiring, [&] {
        ::execve(path.c_str(), argv_pointers.data(), env_pointers.data());
        // Only a failed execve gets here. The text goes to the standard error wired up before, and
        // 127 is what a shell gives for a command not found.
        [[maybe_unused]] const ssize_t ignored = ::write(2, cannot.data(), cannot.size());
        return 127;
    });
}

// Asks before it looks at the clock, so a child already ended is reported even with a deadline of
// zero. nullopt means that time is up or that waitpid failed, for example with no such child;
// EINTR before the deadline only leads to another round.
std::optional<Ended> wait_ended(pid_t pid, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    int wait_status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) {
            return ended_from(wait_status);
        }
        if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
}

Program::Program(const ProgramOptions &options)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovrik-program-XXXXXX").string();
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

    ChildWiring wiring;
    wiring.closed = options.closed;
    wiring.ignore_sigpipe = options.ignore_sigpipe;
    // A pipe whose read end is closed before the fork: had the parent kept
    // it until after, a child quick to write could fill the pipe instead of
    // finding no reader.
    if (options.output_to_closed_pipe) {
        int pipe_ends[2] = {-1, -1};
        if (::pipe(pipe_ends) != 0) {
            fail("pipe");
        }
        ::close(pipe_ends[0]);
        wiring.out = pipe_ends[1];
    } else {
        wiring.out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    // -1 becomes /dev/null in the child, so an empty input is end of file at once.
    wiring.in = options.input.empty() ? -1 : ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    wiring.err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool opened =
        wiring.out >= 0 && wiring.err >= 0 && (options.input.empty() || wiring.in >= 0);
    // A -1 for an output would also become /dev/null, and what the program writes would be lost
    // without a word.
    if (opened) {
        pid_ = start_program(options.argv, options.env, wiring);
    }
    for (const int fd : {wiring.in, wiring.out, wiring.err}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (!opened) {
        fail("open a capture file");
    }
}

// SIGKILL cannot be caught, so the wait needs no deadline. The directory goes after the child,
// which might still write there.
Program::~Program()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// Goes by the size of the capture file, so output the program still holds in its own buffers does
// not count. With output sent elsewhere there is no such file, and this waits out the deadline.
bool Program::wait_output(std::size_t bytes, std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    const std::string out_path = dir_ + "/out";
    while (std::chrono::steady_clock::now() < end) {
        struct stat info;
        if (stat(out_path.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::optional<Ended> Program::wait_exit(std::chrono::milliseconds deadline)
{
    std::optional<Ended> ended = wait_ended(pid_, deadline);
    // After a missed deadline pid_ is kept, so the caller can wait again or send a signal.
    if (!ended) {
        return std::nullopt;
    }
    // The child is reaped and its number may be given to another process, which neither signal nor
    // the destructor may then reach.
    pid_ = -1;
    ended->out = file_text(dir_ + "/out");
    ended->err = file_text(dir_ + "/err");
    return ended;
}

void Program::signal(int number) const
{
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

Ended run_program_to_end(const ProgramOptions &options, std::chrono::milliseconds deadline)
{
    Program program(options);
    std::optional<Ended> ended = program.wait_exit(deadline);
    if (!ended) {
        Ended none;
        // describe turns -2 into `still running`; returning destroys `program`, which kills the
        // child.
        none.status = -2;
        return none;
    }
    return *ended;
}

} // namespace test_support
