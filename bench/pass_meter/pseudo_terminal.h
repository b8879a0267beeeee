// A pseudo-terminal for one console run, owned here and closed on every path.
#pragma once

#include <string>

class PseudoTerminal
{
  public:
    // Opens a pair of 25 rows by 80 columns with the slave side in raw mode,
    // so that keys sent before the program starts are neither echoed nor held
    // back for a line end.  Throws std::system_error.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    int master() const { return master_; }
    const std::string &slave_path() const { return slave_path_; }

  private:
    int master_ = -1;
    std::string slave_path_;
};
