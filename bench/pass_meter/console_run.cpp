/*
 * Runs the console program once on a pseudo terminal, types one key per pass and then q, and
 * reports time, screen bytes and draws, with writes and allocations on request. run_console
 * prepares files, environment and keys, then forks; the child takes the terminal and executes the
 * program. Meanwhile TerminalPump, on a second thread, feeds the remaining keys and drains the
 * screen, and the calling thread waits for the child or traces it. The pump's results are read
 * only after its thread is joined, and the scratch folder must outlive the child because its files
 * are read afterwards.
 */
#include "pass_meter/console_run.h"

#include "pass_meter/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::string_view END_OF_PASS = "\x1b[14A";

// A scratch folder for the board's state file and the counts, removed on
// every way out.
class ScratchFolder
{
  public:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovrik-pass-meter.XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so path_ can be set only after it
        // succeeds.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "creating a scratch folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    std::string file(const char *name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Sole owner of a file descriptor. Copying is deleted because two owners would close the same
// number twice, the second time perhaps hitting a file opened since.
class Descriptor
{
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

Descriptor open_or_throw(const std::string &path, int flags)
{
    // O_CLOEXEC makes these descriptors vanish at execve; the copies dup2 makes as 0, 1 and 2 do
    // not inherit the flag and stay open. The mode matters only with O_CREAT.
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "opening " + path);
    }
    return Descriptor(fd);
}

// The environment of the console: ours, with the board and counting set.
std::vector<std::string> console_environment(const ConsoleRunPlan &plan,
                                             const ScratchFolder &scratch)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Inherited values of the names set below are left out, so that no name appears twice in
        // the new environment.
        if (!text.starts_with("TOVRIK_SIM_STATE=") && !text.starts_with("LD_PRELOAD=") &&
            !text.starts_with("TOVRIK_ALLOC_COUNT_FILE=") && !text.starts_with("TERM=") &&
            !text.starts_with("ASAN_OPTIONS=")) {
            env.emplace_back(text);
        }
    }
    // A sanitizer build's leak check stops the program's threads with ptrace
    // at exit, which fails while we trace it; the rest of the sanitizer stays.
    const char *asan_options = std::getenv("ASAN_OPTIONS");
    std::string sanitizer = asan_options != nullptr ? asan_options : "";
    if (plan.trace_writes) {
        // Options are joined by colons: an inherited "verbosity=1" becomes
        // "verbosity=1:detect_leaks=0".
        sanitizer += sanitizer.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    }
    if (!sanitizer.empty()) {
        env.push_back("ASAN_OPTIONS=" + sanitizer);
    }
    env.push_back("TERM=xterm");
    env.push_back("TOVRIK_SIM_STATE=" + scratch.file("board"));
    if (!plan.allocation_counter.empty()) {
        env.push_back("LD_PRELOAD=" + plan.allocation_counter);
        env.push_back("TOVRIK_ALLOC_COUNT_FILE=" + scratch.file("allocations"));
    }
    return env;
}

// The pointers borrow the strings' storage, so texts must stay alive and unchanged until execve.
// The closing null marks the end of the list, as execve requires.
std::vector<char *> pointers_to(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Feeds the keys and reads everything the terminal receives until the
// program's side of it is closed, or kills the program at the deadline.
struct TerminalPump {
    int master;
    pid_t child;
    std::string keys;
    Clock::time_point deadline;
    std::uint64_t bytes = 0;
    long draws = 0;
    bool timed_out = false;

    void run()
    {
        std::size_t sent = 0;
        std::string tail; // the end of the last chunk, for sequences cut in two
        char chunk[65536];
        for (;;) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                timed_out = true;
                kill(child, SIGKILL);
                return;
            }
            // POLLOUT is asked for only while keys remain; otherwise a writable terminal would
            // wake poll at once, every time, and the loop would spin.
            pollfd entry{master, static_cast<short>(POLLIN | (sent < keys.size() ? POLLOUT : 0)),
                         0};
            // The cast rounds down, so 0.4 ms left would become a wait of 0; the added 1 avoids
            // spinning just before the deadline.
            const int wait_ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
            if (poll(&entry, 1, wait_ms) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if ((entry.revents & POLLOUT) != 0) {
                const ssize_t n = write(master, keys.data() + sent, keys.size() - sent);
                // A failed write is not an error here: sent stays put and the same keys are tried
                // on the next round.
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                }
            }
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = read(master, chunk, sizeof chunk);
                if (n <= 0) {
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                        continue;
                    }
                    return; // EIO: the program's side is closed
                }
                bytes += static_cast<std::uint64_t>(n);
                count_draws(tail, std::string_view(chunk, static_cast<std::size_t>(n)));
            }
        }
    }

    void count_draws(std::string &tail, std::string_view chunk)
    {
        // With the tail in front, a sequence cut in two is found: a chunk ending in ESC [ 1 and a
        // next one starting with 4A make one draw.
        std::string text = tail;
        text.append(chunk);
        for (std::size_t at = text.find(END_OF_PASS); at != std::string::npos;
             at = text.find(END_OF_PASS, at + END_OF_PASS.size())) {
            ++draws;
        }
        // Keep fewer bytes than a whole sequence, so none is counted twice.
        const std::size_t keep = std::min(text.size(), END_OF_PASS.size() - 1);
        tail = text.substr(text.size() - keep);
    }
};

// Returns -1 when the file is missing or holds no "allocations" entry, which run_console takes as
// a counter that never reported.
long read_allocations(const std::string &path)
{
    std::ifstream counts(path);
    std::string word;
    long allocations = -1;
    while (counts >> word) {
        if (word == "allocations") {
            counts >> allocations;
        }
    }
    return allocations;
}

std::string first_line_of(const std::string &path)
{
    std::ifstream text(path);
    std::string line;
    std::getline(text, line);
    return line;
}

std::string describe_status(int status)
{
    if (WIFEXITED(status)) {
        return "status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal ") + strsignal(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

} // namespace

ConsoleRun run_console(const ConsoleRunPlan &plan)
{
    if (plan.passes < 0) {
        throw std::runtime_error("the number of passes must not be negative");
    }
    ScratchFolder scratch;
    PseudoTerminal terminal;
    // O_NOCTTY keeps this process from acquiring the terminal as its own; the child claims it
    // after the fork.
    Descriptor slave = open_or_throw(terminal.slave_path(), O_RDWR | O_NOCTTY);
    Descriptor null_device = open_or_throw("/dev/null", O_WRONLY);
    const std::string stderr_path = scratch.file("stderr");
    Descriptor error_output = open_or_throw(stderr_path, O_WRONLY | O_CREAT | O_TRUNC);

    // Everything the child needs is ready before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> env_texts = console_environment(plan, scratch);
    std::vector<char *> env = pointers_to(env_texts);
    std::vector<std::string> argv_texts{plan.console};
    std::vector<char *> argv = pointers_to(argv_texts);
    // With the output on the null device, the pump counts only what the program sends to the
    // terminal by other ways than standard output.
    const int stdout_fd = plan.output == ConsoleOutput::terminal ? slave.get() : null_device.get();

    const int flags = fcntl(terminal.master(), F_GETFL);
    // Both the early writes below and the pump rely on this: a blocking write to a full terminal
    // would hang before anyone reads.
    fcntl(terminal.master(), F_SETFL, flags | O_NONBLOCK);

    // The keys are waiting in the terminal before the console starts, as
    // many as it takes now (the pump sends the rest): the console draws a
    // pass whether or not a key is there, so a key late to arrive would make
    // passes of its own.
    const std::string keys = std::string(static_cast<std::size_t>(plan.passes), 'x') + "q";
    std::size_t keys_sent = 0;
    while (keys_sent < keys.size()) {
        const ssize_t n =
            write(terminal.master(), keys.data() + keys_sent, keys.size() - keys_sent);
        if (n <= 0) {
            break; // full for now (EAGAIN) or interrupted: the pump goes on
        }
        keys_sent += static_cast<std::size_t>(n);
    }

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "starting the console");
    }
    if (child == 0) {
        // TIOCSCTTY works only for a session leader without a controlling terminal, so setsid must
        // come first.
        setsid();
        ioctl(slave.get(), TIOCSCTTY, 0);
        dup2(slave.get(), 0);
        dup2(stdout_fd, 1);
        dup2(error_output.get(), 2);
        if (plan.trace_writes) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        }
        execve(argv[0], argv.data(), env.data());
        const char message[] = "cannot execute the console\n";
        (void)!write(2, message, sizeof message - 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent. The message
        // above reaches the caller as the first line of the error file.
        _exit(127);
    }
    // Only the program holds the terminal's slave side now, so the pump sees
    // it close when the program ends.
    slave.reset();
    null_device.reset();
    error_output.reset();

    TerminalPump pump{terminal.master(), child, keys.substr(keys_sent), start + plan.deadline};
    // The screen must be drained while the child runs, or it would block on a full terminal.
    // Tracing stays on this thread because ptrace accepts requests only from the tracer, here the
    // thread that forked.
    std::thread pump_thread([&pump] { pump.run(); });

    ConsoleRun run;
    int status = 0;
    try {
        if (plan.trace_writes) {
            status = trace_writes(child, run.writes);
        } else {
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    } catch (...) {
        // Killing the child closes its side of the terminal, which lets the pump return. The join
        // must precede the rethrow, since destroying a joinable thread terminates the process.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        pump_thread.join();
        throw;
    }
    // Taken before the join, so time the pump spends on leftover output is not counted.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pump_thread.join();

    // Checked before the status, because a timeout also shows up there, as death by SIGKILL.
    if (pump.timed_out) {
        throw std::runtime_error("the console did not finish " + std::to_string(plan.passes) +
                                 " passes within " + std::to_string(plan.deadline.count()) + " s");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string reason = first_line_of(stderr_path);
        throw std::runtime_error("the console ended with " + describe_status(status) +
                                 (reason.empty() ? "" : ": " + reason));
    }
    run.screen_bytes = pump.bytes;
    run.draws_seen = pump.draws;
    if (!plan.allocation_counter.empty()) {
        run.allocations = read_allocations(scratch.file("allocations"));
        if (run.allocations < 0) {
            throw std::runtime_error("the allocation counter reported nothing (is " +
                                     plan.allocation_counter + " loadable?)");
        }
    }
    return run;
}
