// Runs a piece of the console services in a child process whose standard
// input and output are a pseudo-terminal of the test's own (or a pipe and a
// file, as wired), so that the test runner's terminal is never touched.  The
// parent reads the screen from the master side and can type, signal the child
// or hang the terminal up.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>

#include "support/launch.h"
#include "support/tty_settings.h"

namespace test_support
{

struct Wiring {
    bool input_is_terminal = true; // otherwise a pipe holding `piped_input`, then closed
    std::string piped_input;
    bool output_is_terminal = true; // otherwise a temporary file
    bool controlling = false;       // the pty becomes the child's controlling terminal
};

class PtyChild
{
  public:
    // `body` runs in the child with a descriptor for reports to the parent;
    // its result is the child's exit status.
    PtyChild(const Wiring &wiring, std::function<int(int report)> body);
    ~PtyChild();
    PtyChild(const PtyChild &) = delete;
    PtyChild &operator=(const PtyChild &) = delete;

    // Reads the screen until `text` has appeared (false after 10 s).
    bool wait_for_screen(const std::string &text);
    void type(const std::string &bytes);
    void signal(int signal_number);
    void hang_up();
    // Waits for the child to end (killing it after 10 s) and returns its
    // end; the screen and the report are complete then.
    Ended finish();

    // The pty's settings as the parent sees them now.
    termios settings() const;

    const std::string &screen() const { return screen_; }
    const std::string &report() const { return report_text_; }
    std::string output_file() const;

    // The settings the pty had before the child started.
    termios before{};

  private:
    bool read_available(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int report_fd_ = -1;
    int status_ = 0;
    bool finished_ = false;
    std::string screen_;
    std::string report_text_;
    std::string output_path_;
};

} // namespace test_support
