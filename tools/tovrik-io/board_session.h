// The board for the length of a run: every command that touches the board
// claims it first (tovrik_open), beside any console or other program using
// it, and gives the claim back when the run ends.
#pragma once

#include <string>

namespace tovrik_io
{

enum class BoardSetup {
    none,    // the relays and the relay shadow only: no port is read
    settled, // io_init first, as the console does before it reads the board
};

class BoardSession
{
  public:
    BoardSession() = default;
    ~BoardSession(); // gives the claim back
    BoardSession(const BoardSession &) = delete;
    BoardSession &operator=(const BoardSession &) = delete;

    // Takes the board; false when it cannot be had, with the reason
    // reported as one line (and kept in refusal()).
    bool open(BoardSetup setup);
    // Takes the board without reporting a refusal.
    bool try_open(BoardSetup setup);
    const std::string &refusal() const { return refusal_; }
    // False, with the holder reported as one line, while another program
    // holds relay control (the driver then switches nothing).
    bool relays_free() const;

  private:
    bool held_ = false;
    std::string refusal_;
};

// Empty while the board taken by a session is there (or none was taken);
// once it was lost under the run (tovrik_check), the reason as one line.
// The loops ask it after every sample and stop; the run then fails with it.
std::string board_lost_reason();

} // namespace tovrik_io
