// Where the real board lives, as tovrik_place tells it: the board's ports,
// and the relay state in the place the claim would choose.
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include <tovrik.h>

#include "board/board_facts.h"
#include "driver/platform/board_claim.h"
#include "driver/platform/hardware/board_places.h"
#include "driver/platform/hardware/claim_sequence.h"

namespace
{

// The relay state's place, by the same choice the claim makes: the group's
// folder where it exists.
void relay_state_place(char *text, std::size_t size)
{
    const PlaceNames *names = system_claim_ops.places;
    struct stat dir {
    };
    const int dir_error = system_claim_ops.inspect(names->group_dir, &dir);
    const BoardPlaces places = choose_board_places(names, dir_error, &dir);
    if (places.group_shared) {
        std::snprintf(text, size, "relay state %s, shared by the group " BOARD_GROUP,
                      places.state_path);
    } else if (names->group_dir[0] == '\0') {
        // A folder named by the environment has no group's folder to miss.
        std::snprintf(text, size,
                      "relay state %s, this user's alone, in the folder " BOARD_DIR_VARIABLE
                      " names",
                      places.state_path);
    } else {
        std::snprintf(text, size,
                      "relay state %s, this user's alone: there is no %s (the tovrik package "
                      "makes it for the group " BOARD_GROUP ")",
                      places.state_path, names->group_dir);
    }
}

} // namespace

int board_where(int what, char *text, std::size_t size)
{
    // Every place either layout keeps the relay state, whichever this
    // machine uses.
    const char *files[] = {system_place_names.group_state, system_place_names.user_state};
    switch (what) {
    case TOVRIK_PLACE_BOARD:
        std::snprintf(text, size, "real board");
        return 0;
    case TOVRIK_PLACE_WHERE:
        std::snprintf(text, size, "I/O ports 0x%03X-0x%03X", IO_BASE, IO_LAST_PORT);
        return 0;
    case TOVRIK_PLACE_STATE:
        relay_state_place(text, size);
        return 0;
    default:
        if (what >= TOVRIK_PLACE_FILE &&
            what < TOVRIK_PLACE_FILE + static_cast<int>(sizeof files / sizeof files[0])) {
            std::snprintf(text, size, "%s", files[what - TOVRIK_PLACE_FILE]);
            return 0;
        }
        return what > TOVRIK_PLACE_FILE ? ENOENT : EINVAL;
    }
}
