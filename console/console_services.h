// The text console that the test program reaches screen and keyboard
// through.  Each platform provides its own source (a POSIX terminal here);
// the console loop, status block and command entry use nothing else.  C
// linkage, as the board's other seams (driver/platform/platform.h).
#pragma once

extern "C" {

// Prepares keyboard and screen for the run.  Whatever it changes (terminal
// modes) is put back on every way out: console_end, Ctrl-C, a fatal signal.
// On every way out but console_end, once the terminal is put back,
// `way_out` (when not nullptr) is written to the screen: the program's last
// word, so that the shell's prompt lands where the program wants it.
void console_open(const char *way_out);

// The size of the screen that standard output shows, in lines and columns.
// False when standard output is no terminal or its size is not known.  It may
// be asked before console_open.
bool console_screen_size(int *rows, int *columns);

// True once after the screen has to be drawn whole again, because the window
// changed its size (or the program was continued after a stop); several
// changes between two calls count as one.  Never true while standard output
// is no terminal.
bool console_screen_changed(void);

// Formatted output to standard output ("%c", "%d", "%2d", "%4d", "%5.3f",
// "%6.2f" and plain text), in text mode: each "\n" goes out as CR LF.  On a
// terminal the output of a pass is gathered and goes out whole at the next
// key test, key read or console_end; redirected, it goes out in 512-byte
// blocks and the rest at console_end.  One call writes at most 1023 characters.
void console_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The text, then one "\n", to standard output.
void console_line(const char *text);

// Puts one character at the cursor of the screen, bypassing standard output
// (it reaches the screen even when standard output is redirected).
void console_direct_char(char c);

// Tells whether a key is waiting; never blocks.  This is where Ctrl-C ends
// the program, as the platform's break handling does (the terminal is put
// back and the program ends as killed by SIGINT), and where a terminal that
// hung up ends it as SIGHUP would.  At the end of a redirected input no key
// is ever waiting again.
bool console_key_waiting(void);

// Waits for one key and returns its code 0..255, without echo.  A key without
// a character (cursor and function keys) arrives as two reads: 0, then its
// PC scan code; an escape sequence the console does not know arrives as 27.
// Ctrl-C is an ordinary code here.  At the end of a redirected input, where
// no key can come, it returns 27 rather than wait for ever.
unsigned char console_key_read(void);

// Writes out what is pending, puts the console back as it was, and returns
// `status` for the program entry to return.  The way-out text is not written:
// the program has left the cursor where it wants it.
int console_end(int status);

} // extern "C"
