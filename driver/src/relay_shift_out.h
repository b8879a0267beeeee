#pragma once

// Sends all 20 relay bits of the shadow to the relay shift register, relay 19
// first, and latches them: always 43 writes to PORT_RELAY, no reads, no delay.
void relay_shift_out(void);
