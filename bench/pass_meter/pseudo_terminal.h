// A pseudo-terminal for one console run, owned here and closed on every path.
#pragma once

#include <string>

#include "os/unique_fd.h"

class PseudoTerminal
{
  public:
    // Opens a pair of 25 rows by 80 columns with the slave side in raw mode,
    // so that keys sent before the program starts are neither echoed nor held
    // back for a line end.  Throws std::system_error.
    PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    int master() const { return master_.get(); }
    const std::string &slave_path() const { return slave_path_; }

  private:
    UniqueFd master_;
    std::string slave_path_;
};
