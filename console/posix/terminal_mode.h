// The keyboard terminal's raw mode for the run: no echo, no line editing, no
// signals from keys (Ctrl-C, Ctrl-Z and Ctrl-\ arrive as codes), no flow
// control (Ctrl-S, Ctrl-Q arrive as codes), Enter as 13, output bytes
// unchanged.  The settings found at entry are kept in static storage, so the
// signal handlers can put them back.
#pragma once

// Saves the settings of terminal `fd` and switches it to raw mode.  False when
// `fd` is no terminal or the settings cannot be changed; nothing is changed then.
bool terminal_mode_enter_raw(int fd);

// Puts the saved settings back exactly.  Async-signal-safe (one tcsetattr);
// does nothing when no raw mode is active, so every way out may call it.
void terminal_mode_restore(void);

// True between terminal_mode_enter_raw and terminal_mode_restore.
bool terminal_mode_is_raw(void);
