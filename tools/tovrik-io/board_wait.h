// Every wait of a run for the board's lock (another program is inside an
// operation): it ends when one of the run's stop signals comes
// (stop_signals.h; since board_wait_arm) or the run's deadline passes, and
// after about a second it says once, as one line on stderr, which program
// holds the board and whether that program is stopped.  An operation whose
// wait ended does nothing (reads answer 0), and board_wait_gave_up says so:
// the commands then stop as the signal or the deadline asks.
#pragma once

#include <optional>
#include <string>

#include "sample_schedule.h"

namespace tovrik_io
{

// Sets the hooks for this process (BoardSession does, before it claims).
void board_waits_install();

// From now on, only a stop signal that comes after this call ends a wait.
void board_wait_arm();

// A deadline for the waits (wait's and monitor's --timeout), or none.
void board_wait_deadline(std::optional<SteadyTime> when);

// True once a wait ended without the board, since board_wait_arm; until
// then every wait ends at once.
bool board_wait_gave_up();

// For a live view: a wait also ends when a key can be read from `fd` (so
// that q quits at once) and when its note is due, which is kept for the view
// to show instead of going to stderr under it, short: "held by 1234
// (python3), stopped".  -1: back to stderr.
void board_wait_keys(int fd);
// The note of the last wait that lasted a second, once (empty when none).
std::string board_wait_note();

} // namespace tovrik_io
