#include "tools/tovrik-io/platform_info.h"

#include <cstdio>

#include "board/board_facts.h"
#include "driver/platform/hardware/board_places.h"

namespace tovrik_io
{

PlatformInfo platform_info()
{
    char ports[64];
    std::snprintf(ports, sizeof ports, "I/O ports 0x%03X-0x%03X", IO_BASE, IO_LAST_PORT);
    return {"real board", ports};
}

std::vector<BoardFile> board_files()
{
    // Every place either layout keeps them, whichever this machine uses.
    const PlaceNames &names = system_place_names;
    return {{names.group_state, "the board's relay state file"},
            {names.user_state, "the board's relay state file"}};
}

} // namespace tovrik_io
