/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen of what it shows. The
 * constructor opens the pty, sets its size and settings, creates the libvterm emulator and only
 * then starts the program. Output travels from master_ through pump_available and feed into both
 * output_ and the emulator, which line, cell, reverse and cursor read. wait_until drives that path
 * and calls reap, which fills exit_; running() just means that exit_ is unset. Nothing is read in
 * the background, so the screen is only as fresh as the last call that pumped.
 */
#include "support/pty_screen.h"

#include "support/child_env.h"

#include <vterm.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace test_support
{
namespace
{

using Clock = std::chrono::steady_clock;

// The default argument takes errno at the call; callers that clean up first save it and pass it
// on.
[[noreturn]] void fail(const std::string &what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Resets the caller's variable to -1, so a second call does nothing and other methods can tell
// that the descriptor is gone.
void close_fd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

EnvList program_environment(const Options &options)
{
    test_support::EnvList set = options.env;
    const bool term_given =
        std::any_of(set.begin(), set.end(), [](const auto &kv) { return kv.first == "TERM"; });
    if (!term_given) {
        set.emplace_back("TERM", "xterm");
    }
    return set;
}

int open_output(const std::string &path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot open " + path);
    }
    return fd;
}

// A pipe already holding `bytes` and closed for writing; returns its read end.
int filled_pipe(const std::string &bytes)
{
    // Everything is written before a reader exists, so `bytes` has to fit the pipe's buffer; a
    // longer text would block the write.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, since close may overwrite errno.
            int error = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            fail("write to stdin pipe", error);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
    return ends[0];
}

// Encodes one code point in one to four bytes, six bits in each byte after the first. For example
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The terminal's answers to the program's queries (cursor position reports
// and the like) go back to it as a real terminal's would.
void answer_program(const char *bytes, std::size_t size, void *user)
{
    // `user` points at the PtyScreen's master_ itself, not at a copy, so after close_master this
    // reads -1 and the answer is dropped. The class cannot be copied, which keeps that address
    // good.
    int master = *static_cast<int *>(user);
    while (master >= 0 && size > 0) {
        ssize_t n = ::write(master, bytes, size);
        // The master does not block, so when the pty has no room the rest of the answer is dropped
        // instead of stalling the emulator.
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

termios fresh_settings()
{
    // On Linux the master side also answers for the terminal's settings, so no slave has to be
    // opened.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        fail("posix_openpt");
    }
    termios settings{};
    int result = ::tcgetattr(master, &settings);
    int error = errno;
    ::close(master);
    if (result != 0) {
        fail("tcgetattr", error);
    }
    return settings;
}

Options on_simulated_board(std::vector<std::string> argv, const std::string &state_path)
{
    Options options;
    options.argv = std::move(argv);
    options.env = {{"TOVRIK_SIM_STATE", state_path}};
    options.settings = fresh_settings();
    return options;
}

PtyScreen::PtyScreen(const Options &options) : rows_(options.rows), cols_(options.cols)
{
    if (options.argv.empty()) {
        throw std::invalid_argument("pty_screen: no program given");
    }
    // Declared outside the try block so that the catch block can close whichever were opened.
    int in = -1;
    int out = -1;
    int err = -1;
    try {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) {
            fail("posix_openpt");
        }
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            fail("grantpt/unlockpt");
        }
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) {
            fail("ptsname_r");
        }
        slave_name_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            fail("open " + slave_name_);
        }
        // Set before the program starts, so that its first size query already gets the right
        // answer.
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows_);
        size.ws_col = static_cast<unsigned short>(cols_);
        if (::ioctl(master_, TIOCSWINSZ, &size) != 0) {
            fail("TIOCSWINSZ");
        }
        if (options.settings && ::tcsetattr(slave_, TCSANOW, &*options.settings) != 0) {
            fail("tcsetattr");
        }
        // pump_available relies on this: it reads until EAGAIN, and a blocking master would hang
        // it as soon as the program fell silent. send needs it too, to notice a full pty.
        int flags = ::fcntl(master_, F_GETFL);
        if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
            fail("fcntl O_NONBLOCK");
        }

        vt_ = vterm_new(rows_, cols_);
        if (vt_ == nullptr) {
            fail("vterm_new", ENOMEM);
        }
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, answer_program, &master_);
        // As xterm does: ESC[?1049h/l switch to a second screen and back.
        vterm_screen_enable_altscreen(vterm_obtain_screen(vt_), 1);
        vterm_screen_reset(vterm_obtain_screen(vt_), 1);

        in = options.stdin_bytes ? filled_pipe(*options.stdin_bytes) : -1;
        out = options.stdout_path.empty() ? -1 : open_output(options.stdout_path);
        err = options.stderr_path.empty() ? -1 : open_output(options.stderr_path);

        ChildWiring wiring;
        // A stream that is not redirected must name the slave here, because -1 in ChildWiring
        // means /dev/null.
        wiring.in = in >= 0 ? in : slave_;
        wiring.out = out >= 0 ? out : slave_;
        wiring.err = err >= 0 ? err : slave_;
        wiring.terminal = slave_;
        // No step after this one throws, so the catch block does not deal with a running program.
        // A new step that can fail belongs above this line.
        pid_ = start_program(options.argv, program_environment(options), wiring);
        pidfd_ = static_cast<int>(::syscall(
            SYS_pidfd_open, pid_, 0)); // -1 on old kernels: waits then poll in short slices
    } catch (...) {
        // The destructor does not run when a constructor throws, so all that was acquired is
        // released here.
        close_fd(in);
        close_fd(out);
        close_fd(err);
        close_fd(master_);
        close_fd(slave_);
        if (vt_ != nullptr) {
            vterm_free(vt_);
            vt_ = nullptr;
        }
        throw;
    }
    close_fd(in);
    close_fd(out);
    close_fd(err);
}

PtyScreen::~PtyScreen()
{
    // An ended program was already reaped; one that is still running is killed first, so the
    // blocking wait is short.
    if (running()) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    close_fd(pidfd_);
    close_fd(master_);
    close_fd(slave_);
    vterm_free(vt_);
}

void PtyScreen::feed(const char *bytes, std::size_t size)
{
    output_.append(bytes, size);
    // May call answer_program before it returns, when the bytes hold a query to the terminal.
    vterm_input_write(vt_, bytes, size);
}

void PtyScreen::pump_available(std::size_t limit)
{
    char buffer[4096];
    std::size_t taken = 0;
    // The limit is checked between reads, so the total can pass it by up to 4095 bytes: at 65535
    // taken, one more full read makes 69631.
    while (master_ >= 0 && taken < limit) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return; // EAGAIN: nothing more for now; EIO: the terminal is gone
    }
}

bool PtyScreen::reap(bool block)
{
    // A pid is waited for only once; after that exit_ holds the answer.
    if (!running()) {
        return true;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    // With WNOHANG, 0 means the program is still running; a failed wait gives false as well.
    if (got != pid_) {
        return false;
    }
    const Ended end = ended_from(status);
    exit_ = end;
    return true;
}

bool PtyScreen::wait_until(const std::function<bool()> &done, std::chrono::milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    for (;;) {
        // Taken before pumping on purpose. If it were taken afterwards, output written between the
        // last read and the program's end could be missed, and done() would be judged on an
        // incomplete screen.
        const bool ended = !running();
        pump_available(ended ? SIZE_MAX : 64 * 1024); // once ended, its output is finite
        if (done()) {
            return true;
        }
        if (ended) {
            return false; // and all it wrote is on the screen
        }
        if (reap(false)) {
            continue; // just ended: drain once more before judging
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // Checked after done(), so even a deadline of zero gets one look at the screen. Less than
        // a whole millisecond left counts as none.
        if (left <= 0ms) {
            return false;
        }
        // Without a pidfd the program's end is noticed within one slice.
        auto slice = pidfd_ >= 0 ? left : std::min(left, std::chrono::milliseconds(20));
        // The pidfd becomes readable when the program ends, which wakes the poll at once. poll
        // skips an entry of -1, so a missing pidfd or a closed master needs no special case.
        pollfd fds[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(slice.count()));
    }
}

bool PtyScreen::wait_for_line(int n, std::string_view text, std::chrono::milliseconds deadline)
{
    return wait_until([&] { return line(n) == text; }, deadline);
}

std::optional<Ended> PtyScreen::wait_exit(std::chrono::milliseconds deadline)
{
    // running() turns false only through reap, and wait_until then drains the output before it
    // asks again. The screen is therefore complete when this returns an end.
    wait_until([this] { return !running(); }, deadline);
    if (!running()) {
        pump_available(SIZE_MAX);
    }
    return exit_;
}

bool PtyScreen::send(std::string_view bytes)
{
    // One deadline for the whole call, but looked at only when the pty has no room.
    const auto end = Clock::now() + default_deadline;
    while (!bytes.empty()) {
        if (master_ < 0) {
            return false;
        }
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Without the pump both sides could block: a program stuck writing to a full pty never
        // gets to read its keys. The short poll makes sure its output is taken again soon.
        if (n < 0 && errno == EAGAIN && Clock::now() < end) {
            // The program is not reading yet; keep its output flowing meanwhile.
            pump_available();
            pollfd fd{master_, POLLOUT, 0};
            ::poll(&fd, 1, 50);
            continue;
        }
        // Part of the bytes may already have been delivered.
        return false;
    }
    return true;
}

void PtyScreen::kill(int signal)
{
    // Once reaped, the pid may belong to another process.
    if (running()) {
        ::kill(pid_, signal);
    }
}

void PtyScreen::resize(int rows, int cols)
{
    pump_available();
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // After close_master only the emulator and the stored size change.
    if (master_ >= 0 && ::ioctl(master_, TIOCSWINSZ, &size) != 0) {
        fail("TIOCSWINSZ");
    }
}

void PtyScreen::close_master()
{
    // What is still in the pty would be lost with the master, so it goes to the screen first.
    pump_available();
    close_fd(master_);
    close_fd(slave_); // hung up: nothing left to read through it
}

termios PtyScreen::settings() const
{
    termios now{};
    if (slave_ < 0 || ::tcgetattr(slave_, &now) != 0) {
        // With the slave closed tcgetattr is not called and errno says nothing about it, hence
        // EBADF.
        fail("tcgetattr " + slave_name_, slave_ < 0 ? EBADF : errno);
    }
    return now;
}

std::string PtyScreen::line(int n) const
{
    std::string text;
    if (n < 1 || n > rows_) {
        // A row outside the screen reads the same as a blank one.
        return text;
    }
    VTermScreen *screen = vterm_obtain_screen(vt_);
    for (int col = 0; col < cols_; ++col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen, VTermPos{n - 1, col}, &c);
        if (c.chars[0] == 0) {
            if (c.width != 0) {
                text += ' '; // a blank cell; width 0 is the right half of a wide character
            }
            continue;
        }
        // A cell can hold a base character followed by combining ones; a zero ends the list unless
        // the cell is full.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
            append_utf8(text, c.chars[i]);
        }
    }
    // For "ab  " the last non-blank is at 1, so the text is cut from 2. On a blank row npos + 1
    // wraps to 0 and everything goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

char PtyScreen::cell(int row, int col) const
{
    if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        return ' ';
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{row - 1, col - 1}, &c);
    if (c.chars[0] == 0) {
        return ' ';
    }
    // Only ASCII is returned as it is; an accented letter or a line-drawing character reads as
    // '?', so use line() to compare those.
    return c.chars[0] < 0x80 ? static_cast<char>(c.chars[0]) : '?';
}

bool PtyScreen::reverse(int row, int col) const
{
    if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        return false;
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{row - 1, col - 1}, &c);
    return c.attrs.reverse != 0;
}

Cursor PtyScreen::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    // libvterm counts from 0: its position 0,0 is row 1, column 1 here.
    return Cursor{pos.row + 1, pos.col + 1};
}

std::string PtyScreen::dump() const
{
    std::string text = "screen:\n";
    for (int n = 1; n <= rows_; ++n) {
        std::string number = std::to_string(n);
        // Pads the number to three places, "  7|" or " 25|". The min keeps the unsigned
        // subtraction from wrapping for a number of four digits.
        text += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "|" +
                line(n) + "\n";
    }
    Cursor at = cursor();
    text += "cursor at line " + std::to_string(at.row) + ", column " + std::to_string(at.col);
    // Appears only once a wait has noticed the end, as dump itself does not check on the program.
    if (exit_) {
        text += "; program ended: " + describe(*exit_);
    }
    return text + "\n";
}

} // namespace test_support
