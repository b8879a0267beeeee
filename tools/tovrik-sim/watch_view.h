// The live view of `tovrik-sim watch`: what it draws, and the loop that
// redraws it whenever the board changes.
#pragma once

#include <string>

#include "sim/sim_control.h"

namespace tovrik_sim
{

// The screen for one moment, one line per '\n'.  No cursor movement: the
// caller homes the cursor first.
std::string watch_screen(const std::string &state_path, const sim::Snapshot &board);

// The rows `screen` takes in a window `columns` wide: each line wraps onto as
// many rows as it needs, and the cursor ends on the row after the last line.
int rows_needed(const std::string &screen, int columns);

// What stands in place of the view while the window is too small for it.
// At `columns` the view needs `rows_needed` rows; the window has `rows`.
std::string too_small_screen(int columns, int rows_needed, int rows);

// Redraws the view until q, Q, end of input, or SIGINT/SIGTERM/SIGHUP; the
// terminal is restored on every way out.  Returns the exit status; when the
// state file was cut short, removed or replaced meanwhile, EXIT_STATE_FILE
// with the reason in *lost, for the caller to report on the restored terminal.
int run_watch(sim::SimBoard &board, std::string *lost);

} // namespace tovrik_sim
