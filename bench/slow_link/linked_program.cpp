/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm screen no faster than a
 * link of a given speed would carry it. The constructor starts the child; after that, output moves
 * only while pump_until or pump_for is running, so a caller must pump before cell() can show
 * anything new. Between pumps unread output fills the terminal's buffer and the child blocks in
 * its writes, as on a slow line. run_quietly is separate: it runs a command to its end with no
 * terminal.
 */
#include "slow_link/linked_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

extern char **environ;

namespace slow_link
{
namespace
{

[[noreturn]] void fail(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The pointers lead into the strings of `words`, which must outlive them and stay unchanged. The
// closing null is the end mark that execve and posix_spawn need.
std::vector<char *> c_strings(std::vector<std::string> &words)
{
    std::vector<char *> pointers;
    for (std::string &word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Our environment with `env` added (replacing a name already there).
std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>> &env)
{
    std::vector<std::string> words;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string word = *entry;
        // The "=" is part of the comparison, so setting TERM replaces "TERM=..." but leaves
        // "TERMINFO=..." alone.
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const auto &pair) {
            return word.starts_with(pair.first + "=");
        });
        if (!replaced) {
            words.push_back(word);
        }
    }
    for (const auto &[name, value] : env) {
        words.push_back(name + "=" + value);
    }
    return words;
}

} // namespace

LinkedProgram::LinkedProgram(const std::vector<std::string> &argv,
                             const std::vector<std::pair<std::string, std::string>> &env, int rows,
                             int cols, std::uint64_t bytes_per_second)
    : rate_(bytes_per_second)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        fail("posix_openpt");
    }
    const std::string slave = ptsname(master_);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
        fail("TIOCSWINSZ");
    }
    // Everything that allocates is prepared before the fork, leaving the child only plain system
    // calls until execve.
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = environment(env);
    std::vector<char *> arg_pointers = c_strings(args);
    std::vector<char *> env_pointers = c_strings(envs);
    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        // A new session has no controlling terminal, and only its leader may claim one, so this
        // must come before TIOCSCTTY.
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);
        if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) {
            _exit(126);
        }
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        // If the slave was itself opened as 0, 1 or 2, closing it would take away a standard
        // stream.
        if (fd > 2) {
            close(fd);
        }
        // No search of PATH is made, so argv[0] must be a usable path. _exit then leaves without
        // running the parent's exit handlers or flushing its copied stdio buffers.
        execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    VTermScreen *screen = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    // The most the link may deliver at once: 5 ms of its rate, but at least 256 bytes. At 11520
    // bytes a second that is 256 (5 ms would be 57.6), at 100000 it is 500. A rate of 0 means no
    // limit.
    burst_ = rate_ == 0 ? 1e18 : std::max(256.0, static_cast<double>(rate_) * 0.005);
    tokens_ = burst_;
    filled_ = Clock::now();
}

LinkedProgram::~LinkedProgram()
{
    if (pid_ > 0) {
        // The kill comes first so that waitpid cannot hang on a program that is still running; the
        // wait then reaps it.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    if (vt_ != nullptr) {
        vterm_free(vt_);
    }
}

// `done` is tested before the time, so a condition that already holds returns true even with a
// zero duration. It is tested again after each chunk, and false means that time ran out.
bool LinkedProgram::pump_until(const std::function<bool()> &done, Clock::duration how_long)
{
    const Clock::time_point end = Clock::now() + how_long;
    char buffer[16384];
    while (true) {
        if (done()) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            return false;
        }
        std::size_t allowed = sizeof buffer;
        if (rate_ != 0) {
            // One token is one byte. Tokens grow with the time since the last refill, capped at
            // burst_, so a long pause does not earn an unlimited rush: at 100000 bytes a second, 2
            // ms add 200.
            tokens_ = std::min(burst_,
                               tokens_ + static_cast<double>(rate_) *
                                             std::chrono::duration<double>(now - filled_).count());
            filled_ = now;
            if (tokens_ < 1.0) {
                // The link is busy: wait for the next byte's time.
                const double wait = (1.0 - tokens_) / static_cast<double>(rate_);
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                continue;
            }
            // Rounded down, so a read cannot spend more tokens than there are.
            allowed = std::min(allowed, static_cast<std::size_t>(tokens_));
        }
        pollfd ready{master_, POLLIN, 0};
        // A wait of at most 1 ms keeps `done` and the deadline checked while the program is
        // silent.
        if (poll(&ready, 1, 1) <= 0 || (ready.revents & POLLIN) == 0) {
            // After a hangup poll returns at once, so without this sleep the loop would spin until
            // the deadline.
            if ((ready.revents & (POLLHUP | POLLERR)) != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            continue;
        }
        const ssize_t got = read(master_, buffer, allowed);
        if (got <= 0) {
            continue;
        }
        bytes_read_ += static_cast<std::uint64_t>(got);
        if (rate_ != 0) {
            tokens_ -= static_cast<double>(got);
        }
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
    }
}

void LinkedProgram::pump_for(Clock::duration how_long)
{
    pump_until([] { return false; }, how_long);
}

// Rows and columns count from 1 here and from 0 in libvterm. Empty cells and characters outside
// ASCII read as a space.
char LinkedProgram::cell(int row, int col) const
{
    VTermScreenCell c{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{row - 1, col - 1}, &c);
    return c.chars[0] == 0 || c.chars[0] >= 0x80 ? ' ' : static_cast<char>(c.chars[0]);
}

std::chrono::duration<double> LinkedProgram::cpu_time() const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends with the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // The text after ") " starts at field 3, hence the first number. With 100 clock ticks a
    // second, a utime of 120 and an stime of 30 give 1.5 s.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) { // utime, stime
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return std::chrono::duration<double>(ticks / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

// Waits for the command but drops its exit status; only a failure to start it throws.
void run_quietly(const std::vector<std::string> &argv,
                 const std::vector<std::pair<std::string, std::string>> &env)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = environment(env);
    std::vector<char *> arg_pointers = c_strings(args);
    std::vector<char *> env_pointers = c_strings(envs);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                    env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns its error instead of setting errno, which is where fail looks.
        errno = spawned;
        fail("posix_spawn " + argv[0]);
    }
    waitpid(pid, nullptr, 0);
}

} // namespace slow_link
