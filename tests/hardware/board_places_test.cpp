// Where the hold and the relay state live, from made-up answers about the
// group's folder.
#include "driver/platform/hardware/board_places.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace
{

// Checks how the place of the relay state is chosen, with the stat result for the group's folder
// supplied by hand. choose_board_places takes the names, the stat error and the stat record, and
// its answer is compared by path and sharing. The second test first builds the names from a folder
// with place_names_in_folder and then feeds them to the same choice.
TEST(BoardPlaces, TheGroupsFolderWhereItIsAFolderTodaysPlacesElsewhere)
{
    struct Case {
        const char *what;
        int stat_error;
        mode_t mode;
        bool group_shared;
    };
    // Only the kind counts, not the permission bits: a 0755 folder is still the group's place,
    // while a regular file or a failed stat falls back to the user's.
    const Case cases[] = {
        {"the folder the package made", 0, S_IFDIR | 02770, true},
        {"a folder of another mode", 0, S_IFDIR | 0755, true},
        {"no such folder (a plain cmake --install)", ENOENT, 0, false},
        {"a file in its place", 0, S_IFREG | 0644, false},
        {"cannot be looked at", EACCES, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st {
        };
        st.st_mode = c.mode;
        st.st_gid = 987;
        const BoardPlaces places = choose_board_places(&system_place_names, c.stat_error, &st);
        EXPECT_EQ(places.group_shared, c.group_shared);
        if (c.group_shared) {
            EXPECT_STREQ(places.state_path, "/run/tovrik/relay-state");
            EXPECT_EQ(places.group, 987u);
        } else {
            EXPECT_STREQ(places.state_path, "/dev/shm/tovrik-bda");
        }
    }
    EXPECT_STREQ(system_place_names.group_dir, "/run/tovrik");
}

TEST(BoardPlaces, AFolderFromTheEnvironmentHoldsTheRelayStateAsAUsersPlace)
{
    FolderPlaceNames folder{};
    place_names_in_folder("/tmp/desk.state.real-board", &folder);
    struct stat none {
    };
    // Its group folder is no path at all, so stat fails and the user's place wins.
    const BoardPlaces places = choose_board_places(&folder.names, ENOENT, &none);
    EXPECT_FALSE(places.group_shared);
    EXPECT_STREQ(places.state_path, "/tmp/desk.state.real-board/relay-state");
    EXPECT_STREQ(folder.names.group_dir, "");

    // A folder name too long to store is replaced whole by a notice, not cut to a different path.
    const std::string long_dir(5000, 'x');
    place_names_in_folder(long_dir.c_str(), &folder);
    EXPECT_STREQ(folder.names.user_state, "(TOVRIK_BOARD_DIR too long)");
}

} // namespace
