// The one way the tests start a child process, and the one answer of how it
// ended.  The child is set up the same way whatever it is wired to: a new
// session (on a pseudo-terminal of the test's own as its controlling
// terminal, or on none, so that nothing reaches the tester's screen), every
// signal at its default and none blocked, only its standard descriptors
// (and a report descriptor, where asked) open, and the environment of
// child_env.h.
//
// Program starts one of our programs with its standard descriptors set up
// as a hostile or clumsy caller might leave them: closed, on a full device,
// on a pipe nobody reads, with SIGPIPE ignored.  What the program writes to
// a descriptor that is a file is collected; nothing here sleeps for a fixed
// time.  PtyScreen (pty_screen.h) and PtyChild (pty_child.h) start theirs
// through start_child too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_env.h"

namespace test_support
{

using namespace std::chrono_literals;

// How a child ended.
struct Ended {
    int status = -1; // exit status; -1 when a signal ended it, -2 when it did not end in time
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out; // stdout, when it went to a capture file
    std::string err; // stderr, when it went to a capture file
    bool signaled() const { return signal != 0; }
};

// The answer for a wait status from waitpid.
Ended ended_from(int wait_status);

// "exit 0", "signal 15 (Terminated)": for assertion messages.
std::string describe(const Ended &end);

// What the child's descriptors become.  Each descriptor is the parent's; the
// parent closes its own copies once the child has started.
struct ChildWiring {
    int in = -1;               // stdin; -1: /dev/null
    int out = -1;              // stdout; -1: /dev/null
    int err = -1;              // stderr; -1: /dev/null
    int terminal = -1;         // set: the controlling terminal of the child's session
    int report = -1;           // set: stays open in the child as descriptor 3
    std::optional<int> closed; // 0, 1 or 2: closed before the child goes on
    bool ignore_sigpipe = false;
};

// Forks; the child is wired as told, then runs `body` and ends with its
// result.  Only async-signal-safe calls happen in the child before `body`.
pid_t start_child(const ChildWiring &wiring, const std::function<int()> &body);

// Forks and executes argv[0] (searched on PATH when it has no '/') with
// `argv` and child_environment(`env`).  A program that cannot be executed
// ends with status 127 and a message on its stderr.
pid_t start_program(const std::vector<std::string> &argv, const EnvList &env,
                    const ChildWiring &wiring);

// Waits for `pid` to end, up to `deadline`; std::nullopt when it did not.
std::optional<Ended> wait_ended(pid_t pid, std::chrono::milliseconds deadline);

struct ProgramOptions {
    std::vector<std::string> argv;
    EnvList env;                        // the test's own settings (child_env.h)
    std::string input;                  // fed on stdin from a file; /dev/null when empty
    std::string output_to;              // stdout onto this path instead of a capture file
    bool output_to_closed_pipe = false; // stdout a pipe whose reader is gone
    bool ignore_sigpipe = false;
    std::optional<int> closed; // 0, 1 or 2: closed before the program starts
};

class Program
{
  public:
    explicit Program(const ProgramOptions &options);
    ~Program(); // kills (SIGKILL) and reaps a program still running
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Waits until the capture of stdout holds at least `bytes` bytes.
    bool wait_output(std::size_t bytes, std::chrono::milliseconds deadline = 10s) const;
    // Waits for the end; std::nullopt when it did not end in time.
    std::optional<Ended> wait_exit(std::chrono::milliseconds deadline = 20s);
    void signal(int number) const;

  private:
    std::string dir_;
    pid_t pid_ = -1;
};

// Starts, waits for the end and returns it (status -2 when it did not end).
Ended run_program_to_end(const ProgramOptions &options, std::chrono::milliseconds deadline = 20s);

} // namespace test_support
