// The live view's run: samples the board four times a redraw period,
// redraws what changed at most `rate` times a second, and takes relay
// commands, until q, Q, the end of the keyboard, or a signal that ends the
// program (Ctrl-C, SIGTERM, SIGHUP), with the terminal put back on every
// way out.
//
// The board must be held (board_session.h) and standard input and output
// must be a terminal.  A sample reads the 32 inputs, the relay shadow and
// the 11 channels; a screen that is the one shown writes nothing, and a
// change after a quiet spell is drawn as soon as a sample sees it.  Output
// never queues: a paint's bytes go out only as the terminal takes them,
// and until they are all gone nothing more is painted, so the next paint
// comes from the latest sample.
#pragma once

#include <string>

#include "tools/common/long_run.h"

namespace tovrik_io
{

struct WatchSettings {
    unsigned rate = 30; // redraws a second at most; samples four times as many
    std::string title;  // "tovrik-io-sim watch, simulated board"
    // The programs using the board come from the board itself, twice a second.
};

// The exit status: 0 after q or once `run` found the board lost (its end
// says so), 1 when the terminal cannot be taken.
int run_watch_view(const WatchSettings &settings, tools_common::LongRun &run);

} // namespace tovrik_io
