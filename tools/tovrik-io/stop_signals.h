// Ending a run that goes on until told (log, monitor): Ctrl-C, SIGTERM and
// SIGHUP only raise a flag.  They are held back from before the board is
// opened, and while it is read and a line is written, and let in only while
// the run waits for its next sample, so the run ends at once, with every
// line whole, and status 0.
#pragma once

#include <csignal>

#include "sample_schedule.h"

namespace tovrik_io
{

class StopSignals
{
  public:
    StopSignals();  // installs the handlers and holds the signals back
    ~StopSignals(); // lets them in again and puts the dispositions found back
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // True once one of the signals came.
    bool requested() const;

    // Waits until `when` with the signals let in; false when one came (also
    // before the wait began).
    bool wait_until(SteadyTime when) const;

  private:
    struct sigaction previous_[3];
    sigset_t previous_mask_;
};

// How many of the signals came since the last StopSignals was made, counting
// one that is held back and not yet in: what a wait for the board asks
// (board_wait.h).
unsigned long stop_signals_seen();

} // namespace tovrik_io
