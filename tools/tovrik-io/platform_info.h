// What the tool says about the board it was built for, as the driver it is
// linked with tells it (tovrik_place).
#pragma once

#include <string>
#include <vector>

namespace tovrik_io
{

struct PlatformInfo {
    std::string name;  // "simulated board", "real board"
    std::string where; // "state file /run/user/1000/tovrik-sim.state", "I/O ports 0x600-0x607"
    // Where the hold and the relay state live, when the platform has a
    // choice (the real board: the group's folder, or one user's places).
    std::string places;
};

PlatformInfo platform_info();

// A file the board's own state lives in, which no output of the tool may
// overwrite: the simulated board's state file, the real board's hold and
// relay state.
struct BoardFile {
    std::string path;
    std::string what; // "the simulated board's state file"
};

std::vector<BoardFile> board_files();

} // namespace tovrik_io
