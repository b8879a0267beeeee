// The test console: start-up screen and the endless main loop.
#pragma once

// The smallest screen the layout fits: 80 columns, and 24 lines, since the
// status block's last line end leaves the cursor on line 24.
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 24;

// The cursor where Q leaves it, 18 lines below line 10 (or on the last line
// of a shorter screen), below the status block: written on every other way
// out (console_open), wherever the cursor was then.
inline constexpr const char *WAY_OUT = "\x1b[28;1H";

// True when a screen of `rows` lines and `columns` columns is large enough.
bool screen_fits(int rows, int columns);

// Clears the screen, prints the header, initialises the board and then serves
// one key and redraws the status block on every pass, without pause, until Q
// or q.  When the screen changes size it draws it whole again; while it is
// smaller than SCREEN_COLUMNS x SCREEN_ROWS it shows one line saying so in
// place of header and block, and keeps taking keys.  Returns the exit status
// through console_end: 0 after Q, 1 when the board claimed for the run was
// lost (tovrik_check tells why).  Expects the console services opened and
// the board claimed.
int run_test_console(void);
