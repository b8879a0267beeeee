// Starts one of our programs with its standard descriptors set up as a
// hostile or clumsy caller might leave them: closed, on a full device, on a
// pipe nobody reads, with SIGPIPE ignored.  What the program writes to a
// descriptor that is a file is collected; nothing here sleeps for a fixed
// time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace spawn
{

using namespace std::chrono_literals;

struct Options {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env; // the test's own settings (child_env.h)
    std::string input;                  // fed on stdin from a file; /dev/null when empty
    std::string output_to;              // stdout onto this path instead of a capture file
    bool output_to_closed_pipe = false; // stdout a pipe whose reader is gone
    bool ignore_sigpipe = false;
    std::optional<int> closed; // 0, 1 or 2: closed before the program starts
};

struct Ended {
    int status = -1; // exit status, -1 when ended by a signal
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out; // stdout, when it went to a capture file
    std::string err; // stderr, when it went to a capture file
};

class Program
{
  public:
    explicit Program(const Options &options);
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
Ended run(const Options &options);

} // namespace spawn
