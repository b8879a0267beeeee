// The keyboard terminal's mode for the run, with the exact settings found at
// entry put back on every way out.  Two modes:
//   raw  (the console): no echo, no line editing, no signals from keys
//        (Ctrl-C, Ctrl-Z and Ctrl-\ arrive as codes), no flow control
//        (Ctrl-S, Ctrl-Q arrive as codes), Enter as 13, output bytes unchanged;
//   keys (a live view): keys one at a time, without echo or line editing;
//        Ctrl-C, Ctrl-\ and Ctrl-Z still send their signals, and everything
//        else (flow control, "\n" going out as CR LF) stays as found.
// In both, a read waits for at least one byte: ask poll first.  The settings
// found at entry and those taken are kept in static storage, so that signal
// handlers can put them back (and take them again).
#pragma once

// Saves the settings of terminal `fd` and switches it to raw mode.  False when
// `fd` is no terminal, a mode is already taken, or the settings cannot be
// changed; nothing is changed then.
bool terminal_mode_enter_raw(int fd);

// The same for the keys mode.
bool terminal_mode_enter_keys(int fd);

// Text written to `fd` right after the mode is taken and right after the
// settings are put back: entering and leaving an alternate screen, hiding and
// showing the cursor.  The texts are not copied (pass string literals);
// nullptr for none.  Applies to the next mode taken; none is the default.
void terminal_mode_screen_texts(int fd, const char *on_enter, const char *on_leave);

// From now until the next mode is taken, putting the settings back writes no
// leave text: for a way out on which the program has already put its screen
// in order itself.  Async-signal-safe.
void terminal_mode_skip_leave_text(void);

// Puts the saved settings back exactly, then writes the leave text.
// Async-signal-safe (one tcsetattr and the write loop); does nothing when no
// mode is active, so every way out may call it.  Never waits for output to
// drain.
void terminal_mode_restore(void);

// True between entering a mode and terminal_mode_restore (or a suspend).
bool terminal_mode_is_raw(void);

// For a program that stops (SIGTSTP) and is continued (SIGCONT): suspend puts
// the saved settings and the leave text back as restore does, but remembers
// the mode; resume takes the same mode again and writes the enter text, but
// only while the process is in the terminal's foreground.  Both
// async-signal-safe; each does nothing when there is nothing to undo or redo.
// terminal_mode_restore also ends a suspended mode.
void terminal_mode_suspend(void);
void terminal_mode_resume(void);
