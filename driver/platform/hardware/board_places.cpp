#include "driver/platform/hardware/board_places.h"

#include <cstdio>

const PlaceNames system_place_names = {
    "/run/tovrik",
    "/run/tovrik/relay-state",
    // Cleared at boot, as the relay state should be.
    "/dev/shm/tovrik-bda",
};

BoardPlaces choose_board_places(const PlaceNames *names, int stat_error, const struct stat *st)
{
    if (stat_error == 0 && S_ISDIR(st->st_mode))
        return {names->group_state, true, st->st_gid};
    return {names->user_state, false, static_cast<gid_t>(-1)};
}

void place_names_in_folder(const char *dir, FolderPlaceNames *out)
{
    const int state = std::snprintf(out->state, sizeof out->state, "%s/relay-state", dir);
    if (state < 0 || static_cast<unsigned>(state) >= sizeof out->state) {
        std::snprintf(out->state, sizeof out->state, "(%s too long)", BOARD_DIR_VARIABLE);
    }
    // No group folder: the user's place, which is the folder's file.
    out->names = {"", out->state, out->state};
}
