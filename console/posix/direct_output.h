// The console's direct character output: one character into the screen cell
// at the cursor, bypassing standard output.  While standard output is the
// terminal the character joins standard output's pass, in the order written;
// when standard output is redirected it goes to the controlling terminal
// (/dev/tty) instead, gathered the same way, and nowhere when there is none.
#pragma once

#include "posix/output_buffer.h"

struct DirectOutput {
    OutputBuffer *screen;  // the buffer that reaches the screen, or nullptr
    OutputBuffer terminal; // /dev/tty's own buffer when standard output is redirected
    bool owns_terminal;    // terminal.fd was opened here; direct_output_close closes it
};

void direct_output_open(DirectOutput *direct, OutputBuffer *standard_output,
                        bool standard_output_is_terminal);

void direct_output_char(DirectOutput *direct, char c);

// Writes out the controlling terminal's pending characters (standard output's
// own are flushed with it).
void direct_output_flush(DirectOutput *direct);

// Flushes, then closes the controlling terminal if it was opened here.
void direct_output_close(DirectOutput *direct);
