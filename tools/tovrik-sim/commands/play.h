// tovrik-sim play: a recording of a bench set into the simulated board, row
// by row at the times it was recorded.
#pragma once

#include <optional>
#include <string>

namespace tovrik_sim
{

struct PlayRequest {
    std::string file;
    std::string speed = "1"; // 1 as recorded, 2 twice as fast, 0 without waiting
    bool loop = false;
    std::optional<std::string> from; // where in the recording to start
    std::optional<std::string> to;   // where to stop
};

// Checks the arguments and the whole recording before it opens the board
// (EXIT_BAD_INPUT, nothing changed), then plays it.  A stop (Ctrl-C, SIGTERM,
// SIGHUP) ends it at once with EXIT_OK, the board as the last row set it.
int command_play(const PlayRequest &request);

} // namespace tovrik_sim
