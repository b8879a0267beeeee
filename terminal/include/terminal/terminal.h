// The terminal library: the one way for any program of ours (a full-screen
// console, a live view) to take over a terminal and give it back.  This
// header gathers the library's parts:
//
//   terminal_mode.h    raw or keys mode, with the exact settings put back on
//                      every way out, and the texts written on taking and
//                      giving back the terminal (an alternate screen)
//   signal_guard.h     signals that end the process put the terminal back
//                      first, then end it as that signal would
//   write_all.h        a write loop that goes on after short writes and EINTR
//   terminal_window.h  the window size, and a flag for redrawing after a
//                      window change
//
// Its rules: no heap; every restore is async-signal-safe (tcsetattr and
// write only) and may run any number of times; handlers go in with
// sigaction, and the dispositions found are put back when the program gives
// the terminal back.
//
// A live view starts and ends like this:
//
//   const TerminalSetup setup{STDIN_FILENO, TerminalKeys::keys_with_signals,
//                             STDOUT_FILENO, "\x1b[?1049h", "\x1b[?1049l"};
//   if (terminal_start(&setup)) {
//       terminal_window_follow();
//       ... draw; when terminal_repaint_wanted(), draw the whole screen ...
//       terminal_window_unfollow();
//   }
//   terminal_stop();
#pragma once

#include "terminal/signal_guard.h"
#include "terminal/terminal_mode.h"
#include "terminal/terminal_window.h"
#include "terminal/write_all.h"

enum class TerminalKeys {
    raw,               // every key a code, Ctrl-C included (terminal_mode_enter_raw)
    keys_with_signals, // Ctrl-C, Ctrl-\ and Ctrl-Z still signal (terminal_mode_enter_keys)
};

struct TerminalSetup {
    int keyboard_fd; // the terminal whose settings change
    TerminalKeys keys;
    int screen_fd;        // where the texts go; unused without texts
    const char *on_enter; // written once the mode is taken, or nullptr
    const char *on_leave; // written once the settings are back, or nullptr
};

// Installs the signal guard, then takes the mode and writes the enter text:
// handlers first, so that no signal can leave the terminal changed.  False
// when the mode cannot be taken (no terminal); the guard is taken out again
// and nothing is changed then.
bool terminal_start(const TerminalSetup *setup);

// Puts the settings back, writes the leave text and takes the guard out.
// Does nothing after a failed or without a terminal_start.  A program that
// ends through exit() meanwhile gets it done at exit.
void terminal_stop(void);
