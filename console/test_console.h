// The test console: start-up screen and the endless main loop.
#pragma once

// Clears the screen, prints the header, initialises the board and then serves
// one key and redraws the status block on every pass, without pause, until Q
// or q.  Returns the exit status (0) through console_end.  Expects the console
// services opened.
int run_test_console(void);
