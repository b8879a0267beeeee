// A pseudo-terminal whose screen side is read as fast as it is written, the
// way a terminal emulator keeps up: for writing to a real terminal without
// a program of our own behind it.
#pragma once

#include "pass_meter/pseudo_terminal.h"

#include <thread>

class DrainedTerminal
{
  public:
    // Throws std::system_error.
    DrainedTerminal();
    // Closes the writing side, then waits for the reader to see it closed.
    ~DrainedTerminal();
    DrainedTerminal(const DrainedTerminal &) = delete;
    DrainedTerminal &operator=(const DrainedTerminal &) = delete;

    // The descriptor to write to (the slave side).
    int fd() const { return slave_; }

  private:
    PseudoTerminal terminal_;
    int slave_ = -1;
    std::thread reader_;
};
