#include "driver/platform/hardware/board_places.h"

#include <cstdio>

const PlaceNames system_place_names = {
    "/run/tovrik",
    "/run/tovrik/board.lock",
    "/run/tovrik/relay-state",
    // /run/lock and /dev/shm are cleared at boot, as the claim and the relay
    // state should be.
    "/run/lock/tovrik.lock",
    "/dev/shm/tovrik-bda",
};

BoardPlaces choose_board_places(const PlaceNames *names, int stat_error, const struct stat *st)
{
    if (stat_error == 0 && S_ISDIR(st->st_mode))
        return {names->group_lock, names->group_state, true, st->st_gid};
    return {names->user_lock, names->user_state, false, static_cast<gid_t>(-1)};
}

void place_names_in_folder(const char *dir, FolderPlaceNames *out)
{
    const int lock = std::snprintf(out->lock, sizeof out->lock, "%s/board.lock", dir);
    const int state = std::snprintf(out->state, sizeof out->state, "%s/relay-state", dir);
    if (lock < 0 || state < 0 || static_cast<unsigned>(state) >= sizeof out->state) {
        std::snprintf(out->lock, sizeof out->lock, "(%s too long)", BOARD_DIR_VARIABLE);
        std::snprintf(out->state, sizeof out->state, "(%s too long)", BOARD_DIR_VARIABLE);
    }
    // No group folder: the user's places, which are the folder's two files.
    out->names = {"", out->lock, out->state, out->lock, out->state};
}
