// Relay command entry: S or C with a relay number, closed by Enter.
#pragma once

#include "console_state.h"

// Takes one key code (0..255; never Q or q, which the main loop keeps for
// itself).  Enter with a number in 0..19 switches the relay through the driver
// and updates state->relay_mirror to match; everything else only changes the
// entry.  Writes nothing to the screen and leaves the cursor where it is.
void entry_key(ConsoleState *state, unsigned char code);
