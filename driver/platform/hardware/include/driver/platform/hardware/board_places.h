// Where the real board's relay state (with the lock and the user table in
// it, see bda_file.h) is kept.  Where the runtime folder of the group tovrik
// exists (/run/tovrik, which the Debian package creates with mode 2770
// root:tovrik), it lives there, shared by root and the members of the group
// and out of every other user's reach.  Where it does not (a plain `cmake
// --install`), it stays in /dev/shm, private to the user who made it.  Nothing here touches the
// system: the caller stats the folder, these functions only judge what came back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <tovrik.h> /* TOVRIK_BOARD_DIR_VARIABLE */

// The candidates, as paths.
struct PlaceNames {
    const char *group_dir;   // "/run/tovrik"
    const char *group_state; // its relay state
    const char *user_state;  // "/dev/shm/tovrik-bda"
};

// The system's places (BOARD_GROUP is the group's name, for messages).
#define BOARD_GROUP "tovrik"
extern const PlaceNames system_place_names;

struct BoardPlaces {
    const char *state_path; // the relay state (bda_file.h), mapped shared
    bool group_shared;      // true: in the group's folder, shared by its members
    gid_t group;            // with group_shared: the folder's group, which
                            // every file in it must have
};

// The place inside a folder named by the environment (BOARD_DIR_VARIABLE;
// `tovrik-sim run` points it at a folder beside the simulated board, so that
// a program under it never touches a real board's lock or relay shadow): the
// relay state in DIR/relay-state, private to the user as in /dev/shm.  A path
// too long for the room here names the variable instead, so that the claim
// fails saying so.
#define BOARD_DIR_VARIABLE TOVRIK_BOARD_DIR_VARIABLE
struct FolderPlaceNames {
    char state[4096];
    PlaceNames names;
};
void place_names_in_folder(const char *dir, FolderPlaceNames *out);

// From stat() of names->group_dir: its errno (0 when it succeeded) and what
// it found.  A folder (a link to one too) selects the group's places;
// anything else (missing, not a folder) today's.
BoardPlaces choose_board_places(const PlaceNames *names, int stat_error, const struct stat *st);
