// The terminal's window: its size, and a flag that tells a full-screen
// program to draw its whole screen again, because the window changed size
// (SIGWINCH) or something else asked for it (a program continued after a
// stop).  The program polls the flag between frames.
#pragma once

struct TerminalSize {
    unsigned short rows;
    unsigned short columns;
};

// The window size of terminal `fd`.  False when `fd` is no terminal or it
// reports no size (0 rows or columns, as a pseudo-terminal nobody sized);
// *size is left unchanged then.
bool terminal_size(int fd, TerminalSize *size);

// From now on SIGWINCH sets the repaint flag (sigaction, restarting
// interrupted calls; the disposition found is kept).  Does nothing while
// already following.
void terminal_window_follow(void);

// Puts SIGWINCH's disposition back as terminal_window_follow found it.
void terminal_window_unfollow(void);

// Sets the repaint flag.  Async-signal-safe.
void terminal_repaint_request(void);

// True once after the requests since the last call (several count as one);
// clears the flag.
bool terminal_repaint_wanted(void);
