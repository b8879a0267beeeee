// A program under a pseudo-terminal, seen through a terminal emulator.
//
// PtyScreen starts one program with a fresh pseudo-terminal as its
// controlling terminal (a new session; the pty is its stdin, stdout and
// stderr unless redirected) and feeds every byte the program writes into a
// libvterm screen of the same size, 80x25 unless told otherwise, that acts
// as xterm does (alternate screen included).  Tests then
// read the screen the way a technician sees it: text of a row, one cell, the
// cursor.  Nothing here sleeps for a fixed time: every wait pumps the
// program's output with poll() until a condition holds or a deadline passes.
//
//   test_support::Options options;
//   options.argv = {"/path/to/program"};
//   options.env = {{"TOVRIK_SIM_STATE", "/tmp/state"}};
//   test_support::PtyScreen screen(options);
//   ASSERT_TRUE(screen.wait_until([&] { return screen.line(1) == "Hello"; }))
//       << screen.dump();
//   screen.send("q");
//   auto end = screen.wait_exit();   // std::nullopt if it did not end in time
//
// The harness keeps its own descriptor of the pty's slave side open for the
// whole run, so the terminal outlives the program: its settings can be read
// after the program has ended (to check they were restored), and no output is
// lost when the program exits.  The settings as the program starts them can
// be fixed in advance with Options::settings.
//
// Setup failures (no pty, a redirection that cannot be opened) throw
// std::system_error.  A program that cannot be executed ends with status 127
// and a message on its stderr.  The destructor kills a program that is still
// running (SIGKILL) and reaps it; every descriptor and the emulator are
// released there.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/launch.h"
#include "support/tty_settings.h"

struct VTerm;

namespace test_support
{

using namespace std::chrono_literals;

// How long a wait lasts unless told otherwise: generous, since a loaded
// machine running the tests in parallel can be slow.
inline constexpr std::chrono::milliseconds default_deadline = 10s;

struct Options {
    std::vector<std::string> argv; // argv[0] is the program; PATH is searched when it has no '/'
    // Set in the program's environment on top of the harness's own, which
    // holds none of the user's TOVRIK_* and XDG_* (child_env.h); TERM is
    // set to "xterm" unless given here.
    std::vector<std::pair<std::string, std::string>> env;
    int rows = 25;
    int cols = 80;
    // Non-empty: the program's stdout goes to this file (created or
    // truncated) while the pty stays its controlling terminal, stdin and stderr.
    std::string stdout_path;
    // Non-empty: the program's stderr goes to this file instead of the pty.
    std::string stderr_path;
    // Set: the program's stdin is a pipe that holds these bytes and is then
    // closed (end of file), while the pty stays its controlling terminal.
    std::optional<std::string> stdin_bytes;
    // Set: the pty's settings before the program starts (as tcsetattr).
    std::optional<termios> settings;
};

// 1-based, as a terminal counts.
struct Cursor {
    int row = 0;
    int col = 0;
    friend bool operator==(const Cursor &, const Cursor &) = default;
};

// The settings a new pty starts with (a cooked terminal), as a base for
// distinctive Options::settings.
termios fresh_settings();

// Options for `argv` on the simulated board in `state_path`
// (TOVRIK_SIM_STATE), on a terminal of fresh_settings().
Options on_simulated_board(std::vector<std::string> argv, const std::string &state_path);

class PtyScreen
{
  public:
    explicit PtyScreen(const Options &options);
    ~PtyScreen();
    PtyScreen(const PtyScreen &) = delete;
    PtyScreen &operator=(const PtyScreen &) = delete;

    // Text of screen row n (1-based), trailing blanks removed; cells never
    // written read as blanks.
    std::string line(int n) const;
    // The character in one cell (1-based row and column), ' ' if blank.
    char cell(int row, int col) const;
    // True when that cell is shown in reverse video.
    bool reverse(int row, int col) const;
    Cursor cursor() const;
    // Every row, numbered, with the cursor position: for failure messages.
    std::string dump() const;
    // Every byte the program has written to the pty so far, unchanged.
    const std::string &output() const { return output_; }

    // Writes bytes to the pty as typed keys.  False if the terminal is gone.
    bool send(std::string_view bytes);

    // Pumps output into the screen until done() holds or the deadline
    // passes; returns done()'s last answer.  Returns early (false) once the
    // program has ended and its output is drained while done() still fails.
    bool wait_until(const std::function<bool()> &done,
                    std::chrono::milliseconds deadline = default_deadline);
    // Convenience: wait until row n reads exactly `text`.
    bool wait_for_line(int n, std::string_view text,
                       std::chrono::milliseconds deadline = default_deadline);

    // Waits for the program to end, pumping its output meanwhile; nullopt if
    // it is still running at the deadline.
    std::optional<Ended> wait_exit(std::chrono::milliseconds deadline = default_deadline);
    bool running() const { return !exit_.has_value(); }
    pid_t pid() const { return pid_; }

    // Sends a signal to the program (not its process group).
    void kill(int signal);
    // Resizes the window as a terminal emulator does: what the program wrote
    // so far is drawn at the old size, then the screen takes the new size
    // (keeping what fits) and the pty is told, which sends the program
    // SIGWINCH.
    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Closes the pty's master side: the terminal hangs up and its session
    // gets SIGHUP.  The screen keeps what it showed; send() fails from now.
    void close_master();

    // The pty's current settings, read through the harness's own slave
    // descriptor; valid before, during and after the run (not after
    // close_master, as a hung-up terminal has none).
    termios settings() const;
    std::string slave_name() const { return slave_name_; }

  private:
    // Reads what the program has written so far, at most about `limit`
    // bytes, so that a program that writes without pause cannot keep a wait
    // from checking its condition.
    void pump_available(std::size_t limit = 64 * 1024);
    void feed(const char *bytes, std::size_t size);
    bool reap(bool block);

    VTerm *vt_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    int master_ = -1;
    int slave_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    std::string slave_name_;
    std::string output_;
    std::optional<Ended> exit_;
};

} // namespace test_support
