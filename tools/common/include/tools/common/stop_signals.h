// Ending a run that goes on until told: Ctrl-C, SIGTERM and SIGHUP only
// raise a flag.  They are held back while a StopSignals lives, and let in
// only while the run waits (wait_until), so that a stop never cuts a write
// or a board operation in two and the run ends at once, with every line
// whole; one that came in between is seen by requested() at once, and ends
// the next wait before it begins.  One at a time.
#pragma once

#include <csignal>

#include <chrono>

namespace tools_common
{

class StopSignals
{
  public:
    using Time = std::chrono::steady_clock::time_point;

    StopSignals();  // installs the handlers and holds the signals back
    ~StopSignals(); // lets them in again and puts the dispositions found back
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // True once one of the signals came, also while it is still held back.
    bool requested() const;

    // Waits until `when` (Time::max(): until a stop) with the signals let
    // in; false when one came (also before the wait began).
    bool wait_until(Time when) const;

  private:
    struct sigaction previous_[3];
    sigset_t previous_mask_;
};

// How many of the signals came since the last StopSignals was made, counting
// one that is held back and not yet in: what a wait for the board asks
// (tovrik-io's board_wait.h).
unsigned long stop_signals_seen();

} // namespace tools_common
