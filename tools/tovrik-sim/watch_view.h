// The live view of `tovrik-sim watch`: what it draws, and the loop that
// redraws it whenever the board changes.
#pragma once

#include <string>

#include "sim/sim_control.h"
#include "tools/common/long_run.h"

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
// terminal is restored on every way out.  Returns the exit status; when
// `run` found the state file cut short, removed or replaced meanwhile,
// EXIT_STATE_FILE, for run.end() to tell on the restored terminal.
int run_watch(sim::SimBoard &board, tools_common::LongRun &run);

} // namespace tovrik_sim
