// SIGTERM, SIGINT and SIGHUP end the daemon cleanly: the handler only raises
// a flag, and interrupts the wait of the loop (installed without
// SA_RESTART), which then publishes offline and leaves.
#pragma once

namespace tovrik_mqtt
{

void install_stop_signals();

// The signal that came, or 0.
int stop_signal();

} // namespace tovrik_mqtt
