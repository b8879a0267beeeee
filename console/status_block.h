// The live status block: screen lines 10 to 23, redrawn in place.
#pragma once

#include <cstdint>

// Draws one pass: the 32 inputs and the 20 relays of `relay_mirror` (bits
// 19..0; the relays as this run switched them, not the board's shadow) on
// line 10, every channel's count and voltage, and channel 10 as a
// temperature; each channel line ends with erase-to-end-of-line (ESC[K),
// channel 10's after the temperature.  Expects the cursor at column 1 of line
// 10 and leaves it there.
// Every value is read from the board afresh; nothing is kept between passes.
void draw_status_block(std::uint32_t relay_mirror);
