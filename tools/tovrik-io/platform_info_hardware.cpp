/*
 * Describes the real board by its port range and the relay state path that applies on this
 * machine, and separately lists the state paths of both layouts. The description inspects the
 * group's folder on each call; the list inspects nothing.
 */
#include "tools/tovrik-io/platform_info.h"

#include <cstdio>
#include <sys/stat.h>

#include "board/board_facts.h"
#include "driver/platform/hardware/board_places.h"
#include "driver/platform/hardware/claim_sequence.h"

namespace tovrik_io
{

PlatformInfo platform_info()
{
    char ports[64];
    std::snprintf(ports, sizeof ports, "I/O ports 0x%03X-0x%03X", IO_BASE, IO_LAST_PORT);

    // The same choice the claim makes: the group's folder where it exists.
    const PlaceNames *names = system_claim_ops.places;
    struct stat dir {
    };
    // An error here does not end the call: it is handed on with `dir`, and the choice of places is
    // made from both.
    const int dir_error = system_claim_ops.inspect(names->group_dir, &dir);
    const BoardPlaces places = choose_board_places(names, dir_error, &dir);
    std::string where = std::string("relay state ") + places.state_path;
    if (places.group_shared) {
        where += ", shared by the group " BOARD_GROUP;
    } else {
        where += std::string(", this user's alone: there is no ") + names->group_dir +
                 " (the tovrik package makes it for the group " BOARD_GROUP ")";
    }
    // The local `where` fills the field `places`; the ports go into the field `where`.
    return {"real board", ports, where};
}

std::vector<BoardFile> board_files()
{
    // Every place either layout keeps them, whichever this machine uses.
    const PlaceNames &names = system_place_names;
    return {{names.group_state, "the board's relay state file"},
            {names.user_state, "the board's relay state file"}};
}

} // namespace tovrik_io
