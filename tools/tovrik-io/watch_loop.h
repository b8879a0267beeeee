// The live view's run: samples the board, redraws what changed at most
// `rate` times a second, and takes relay commands, until q, Q, the end of
// the keyboard, or a signal that ends the program (Ctrl-C, SIGTERM,
// SIGHUP), with the terminal put back on every way out.
//
// The board must be held (board_session.h) and standard input and output
// must be a terminal.  Each frame samples the board once (32 input reads,
// 11 channels, the relay shadow); a frame whose screen is the one shown
// writes nothing.  Output never queues: a frame's bytes go out only when
// the terminal takes them, and until they are all gone no frame is painted,
// so the next one is painted from the latest sample.
#pragma once

#include <string>

namespace tovrik_io
{

struct WatchSettings {
    unsigned rate = 30;   // redraws a second at most
    std::string title;    // "tovrik-io-sim watch, simulated board"
    std::string holder;   // "held by this view (process 4242)"
};

// The exit status: 0 after q, 1 when the terminal cannot be taken.
int run_watch_view(const WatchSettings &settings);

} // namespace tovrik_io
