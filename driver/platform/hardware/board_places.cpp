#include "driver/platform/hardware/board_places.h"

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
