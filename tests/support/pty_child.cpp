/*
 * Forks a function into a child wired to a pseudo-terminal, a pipe or a temporary file, and
 * gathers what it writes. The constructor prepares the descriptors, hands the child's ends to
 * start_child and keeps the master, the slave and the read end of the report pipe. Terminal output
 * and report bytes then collect in screen_ and report_text_ through read_available, which
 * wait_for_screen and finish call in a loop. finish reaps the child, and finished_ tells the
 * destructor whether that is still to be done.
 */
#include "support/pty_child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{
namespace
{

using Clock = std::chrono::steady_clock;
constexpr auto DEADLINE = std::chrono::seconds(10);

} // namespace

PtyChild::PtyChild(const Wiring &wiring, std::function<int(int report)> body)
{
    // O_NOCTTY keeps the pty from becoming the test runner's own controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        std::abort();
    }
    std::string slave_path = ::ptsname(master_);
    slave_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        std::abort();
    }
    // A cooked terminal with a few settings off their defaults, so that an
    // exact restore can be told from a plain reset.
    ::tcgetattr(slave_, &before);
    // Changed here, applied, then read back, so that `before` holds what the terminal really took
    // and can be compared with settings().
    before.c_cc[VMIN] = 5;
    before.c_cc[VTIME] = 7;
    before.c_iflag |= IXANY;
    ::tcsetattr(slave_, TCSANOW, &before);
    ::tcgetattr(slave_, &before);
    winsize size{25, 80, 0, 0};
    ::ioctl(slave_, TIOCSWINSZ, &size);

    int report_pipe[2];
    int input_pipe[2] = {-1, -1};
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        std::abort();
    }
    if (!wiring.input_is_terminal) {
        if (::pipe2(input_pipe, O_CLOEXEC) != 0) {
            std::abort();
        }
        // Small inputs fit the pipe; the writer closes before the child reads.
        if (::write(input_pipe[1], wiring.piped_input.data(), wiring.piped_input.size()) !=
            static_cast<ssize_t>(wiring.piped_input.size())) {
            std::abort();
        }
        ::close(input_pipe[1]);
    }
    if (!wiring.output_is_terminal) {
        // mkstemp replaces the X's in place, so this must be a writable array and not a string
        // literal.
        char path[] = "/tmp/console_posix_output_XXXXXX";
        int fd = ::mkstemp(path);
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        output_path_ = path;
    }

    int output = slave_;
    if (!wiring.output_is_terminal) {
        output = ::open(output_path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (output < 0) {
            std::abort();
        }
    }
    // Only the slave end, as a program run on the terminal would have it;
    // stderr stays the test runner's.
    ChildWiring child;
    child.in = wiring.input_is_terminal ? slave_ : input_pipe[0];
    child.out = output;
    child.err = STDERR_FILENO;
    child.terminal = wiring.controlling ? slave_ : -1;
    child.report = report_pipe[1];
    pid_ = start_child(child, [&] {
        // A child that dies by a signal leaves no core file behind.
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // start_child leaves wiring.report open in the child as descriptor 3.
        return body(3);
    });
    // The child has its own copies by now. The parent must drop the report pipe's write end, or
    // the last read loop in finish would never see end of file.
    if (output != slave_) {
        ::close(output);
    }
    ::close(report_pipe[1]);
    if (input_pipe[0] >= 0) {
        ::close(input_pipe[0]);
    }
    report_fd_ = report_pipe[0];
}

PtyChild::~PtyChild()
{
    // After finish the pid is reaped and may belong to another process, so it must not be
    // signalled again.
    if (!finished_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_fd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (!output_path_.empty()) {
        ::unlink(output_path_.c_str());
    }
}

bool PtyChild::read_available(int timeout_ms)
{
    // poll skips a negative descriptor, so after hang_up only the report pipe is watched.
    pollfd entries[2] = {{master_, POLLIN, 0}, {report_fd_, POLLIN, 0}};
    if (::poll(entries, 2, timeout_ms) <= 0) {
        return false;
    }
    bool got_any = false;
    char chunk[4096];
    if (master_ >= 0 && (entries[0].revents & POLLIN) != 0) {
        ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got > 0) {
            screen_.append(chunk, static_cast<std::size_t>(got));
            got_any = true;
        }
    }
    if ((entries[1].revents & POLLIN) != 0) {
        ssize_t got = ::read(report_fd_, chunk, sizeof chunk);
        if (got > 0) {
            report_text_.append(chunk, static_cast<std::size_t>(got));
            got_any = true;
        }
    }
    return got_any;
}

bool PtyChild::wait_for_screen(const std::string &text)
{
    Clock::time_point deadline = Clock::now() + DEADLINE;
    // Searches everything collected since the start, so text that appeared before this call counts
    // too.
    while (screen_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline) {
            return false;
        }
        read_available(50);
    }
    return true;
}

void PtyChild::type(const std::string &bytes)
{
    (void)!::write(master_, bytes.data(), bytes.size());
}

void PtyChild::signal(int signal_number)
{
    ::kill(pid_, signal_number);
}

void PtyChild::hang_up()
{
    ::close(master_);
    master_ = -1;
}

Ended PtyChild::finish()
{
    Clock::time_point deadline = Clock::now() + DEADLINE;
    for (;;) {
        // Does not block, so the loop can keep emptying the pty: a child stuck writing to a full
        // one would never end.
        pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            break;
        }
        read_available(20);
    }
    finished_ = true;
    // What the child wrote last is still in the pty and the pipe.
    while (read_available(0)) {
    }
    char chunk[4096];
    ssize_t got;
    // Reads until end of file, which comes once every copy of the write end is closed.
    while ((got = ::read(report_fd_, chunk, sizeof chunk)) > 0) {
        report_text_.append(chunk, static_cast<std::size_t>(got));
    }
    return ended_from(status_);
}

termios PtyChild::settings() const
{
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

std::string PtyChild::output_file() const
{
    std::ifstream in(output_path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace test_support
