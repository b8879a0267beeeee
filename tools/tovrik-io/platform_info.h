// What the tool says about the board it was built for: one source per
// platform, linked with that platform's driver (platform_info_simulated.cpp,
// platform_info_hardware.cpp).
#pragma once

#include <string>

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

} // namespace tovrik_io
