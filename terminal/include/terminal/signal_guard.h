// Signal handling while the terminal is raw: every signal whose default
// action ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the crash
// signals and the rest) first puts the terminal settings back (and writes the
// leave text, see terminal_mode.h), then ends the process with that signal's
// default action, as if no handler had been there.  The handlers are
// installed with sigaction and the dispositions found are put back on
// removal.  SIGTSTP (Ctrl-Z in the keys mode, or sent from outside) puts the
// terminal back as found, then stops the process with the default action;
// SIGCONT takes the mode again and asks for a whole redraw
// (terminal_repaint_request).  Signals ignored when the program started stay
// ignored, SIGTSTP included.
#pragma once

void signal_guard_install(void);

// Puts back the dispositions found by signal_guard_install.
void signal_guard_remove(void);

// Restores the terminal and ends the process with `signal_number`'s default
// action (killed by SIGINT after Ctrl-C, by SIGHUP after a hang-up).  Writes
// nothing.  Async-signal-safe; does not return.
[[noreturn]] void end_by_signal(int signal_number);
