// The daemon's run: claims the board, connects to the broker and then, until
// a stop signal, reads the board every sample interval, publishes what
// changed (the bounded rate of publish_gate.h), beats its heartbeat, takes
// the relay commands and keeps the metrics file.  A lost board turns the
// bench offline with the reason and is claimed again when it is back; a lost
// broker is tried again with a back-off, and everything republished.
#pragma once

#include "settings.h"
#include "tools/common/bench/bench_file.h"

namespace tovrik_mqtt
{

// The exit status: 0 after a stop signal, 1 when the board cannot be
// claimed, 2 when a broker setting cannot be used.
int run_daemon(const Settings &settings, const bench::BenchFile &lines);

} // namespace tovrik_mqtt
