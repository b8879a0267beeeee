#include "tools/tovrik-io/platform_info.h"

#include <cstdio>

#include "board/board_facts.h"

namespace tovrik_io
{

PlatformInfo platform_info()
{
    char ports[64];
    std::snprintf(ports, sizeof ports, "I/O ports 0x%03X-0x%03X", IO_BASE, IO_LAST_PORT);
    return {"real board", ports};
}

} // namespace tovrik_io
