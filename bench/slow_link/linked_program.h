// One program on a pseudo-terminal of its own, whose screen side is read
// through a link of a given speed into a terminal emulator (libvterm), the
// way a technician sees it at the far end of a slow line.  The program's
// output waits in the pty while the link is busy, just as it would wait in
// a real link's buffers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;

namespace slow_link
{

using Clock = std::chrono::steady_clock;

class LinkedProgram
{
  public:
    // Starts argv (argv[0] a path) with `env` added, on a rows x cols
    // terminal read at `bytes_per_second` (0: as fast as the reader can).
    // Throws std::system_error.
    LinkedProgram(const std::vector<std::string> &argv,
                  const std::vector<std::pair<std::string, std::string>> &env, int rows, int cols,
                  std::uint64_t bytes_per_second);
    // Kills the program (SIGKILL) and reaps it.
    ~LinkedProgram();
    LinkedProgram(const LinkedProgram &) = delete;
    LinkedProgram &operator=(const LinkedProgram &) = delete;

    // Reads through the link until done() holds (checked after every read)
    // or `how_long` has passed; returns done()'s last answer.
    bool pump_until(const std::function<bool()> &done, Clock::duration how_long);
    // Reads through the link for `how_long`.
    void pump_for(Clock::duration how_long);

    // The character in one screen cell (from 1), ' ' when blank.
    char cell(int row, int col) const;
    std::uint64_t bytes_read() const { return bytes_read_; }
    pid_t pid() const { return pid_; }
    // The program's processor time so far (user and system), from /proc.
    std::chrono::duration<double> cpu_time() const;

  private:
    VTerm *vt_ = nullptr;
    int master_ = -1;
    pid_t pid_ = -1;
    std::uint64_t rate_ = 0;
    double tokens_ = 0; // bytes the link may carry now
    double burst_ = 0;  // most it may carry at once
    Clock::time_point filled_;
    std::uint64_t bytes_read_ = 0;
};

// Runs a program to its end with `env` added, its output thrown away;
// returns when it has ended.
void run_quietly(const std::vector<std::string> &argv,
                 const std::vector<std::pair<std::string, std::string>> &env);

} // namespace slow_link
