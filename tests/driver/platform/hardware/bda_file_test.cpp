// The relay-state file, for real, in a folder of the test's own: in a user's
// place (private to its owner, as in /dev/shm) and in the group's folder
// (shared by the group, as in /run/tovrik).
#include "driver/platform/hardware/bda_file.h"

#include "board/board_facts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Exercises bda_open and bda_close on real files in a fresh temporary directory for each test, and
// bda_file_check on made-up stat results. SetUp describes two places, user and shared. A test
// typically plants a file or link at one of their paths, opens it through open_it, then compares
// the returned error number, the mapping, the message and the file's own stat. Tests that need
// foreign owners or other identities skip unless run as root, and those that give up root do so in
// a forked child. TearDown closes the mapping and deletes the directory, so no relay state passes
// between tests.
class BdaFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so the string must be
        // modifiable and holds the real directory name afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovrik-bda-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        user_path = dir + "/tovrik-bda";
        group_path = dir + "/relay-state";
        // As root, a group of the folder's own that is not ours shows that
        // the folder's group is what counts.
        group = geteuid() == 0 ? 4321 : getegid();
        // Both places hold pointers into user_path and group_path, so those strings must be set
        // first and stay unchanged while the places are in use.
        user = {user_path.c_str(), false, static_cast<gid_t>(-1)};
        shared = {group_path.c_str(), true, group};
    }
    void TearDown() override
    {
        // Also reached when a test has closed the mapping already or was refused one, so the base
        // may be null here.
        bda_close(&mapping);
        std::filesystem::remove_all(dir);
    }
    // Returns 0 or an errno value. The refusal text lands in the fixture's buffer, where said()
    // reads it.
    int open_it(const BoardPlaces &places, BdaMapping *m)
    {
        return bda_open(&places, m, message, sizeof message);
    }
    // Puts a file in place the way someone else might have left it.
    void plant(const std::string &path, mode_t mode, off_t size)
    {
        // O_EXCL makes this fail if the path exists, so a caller that loops over cases has to
        // unlink the path first.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // fchmod ignores the umask, so a mode such as 0666 arrives exactly; passed to open under
        // umask 022 it would become 0644.
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    struct stat stat_of(const std::string &path)
    {
        struct stat st {
        };
        // lstat reports on a link itself, not its target. If it fails, the test is marked failed
        // but goes on with a zeroed result.
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        return st;
    }
    std::string said() const { return message; }
    std::string dir, user_path, group_path;
    gid_t group = 0;
    BoardPlaces user{}, shared{};
    BdaMapping mapping{};
    char message[1024] = "";
};

TEST_F(BdaFile, FirstUseCreatesAZeroFilledFileForItsPlace)
{
    struct Case {
        const char *what;
        bool in_group;
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {
        {"a user's, any umask", false, 0, 0600},
        {"a user's, strict umask", false, 077, 0600},
        {"the group's, any umask", true, 0, 0660},
        {"the group's, strict umask", true, 077, 0660},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string &path = c.in_group ? group_path : user_path;
        // Cases of the same place share one path; without this, the second would open the first
        // one's file instead of creating its own.
        unlink(path.c_str());
        const mode_t old_umask = umask(c.umask); // the mode must not depend on it
        BdaMapping m{};
        const int err = open_it(c.in_group ? shared : user, &m);
        // The umask belongs to the whole process, so it is put back before an assertion can leave
        // the test.
        umask(old_umask);
        ASSERT_EQ(err, 0) << message;
        for (int i = 0; i < RELAY_STATE_SIZE; ++i)
            ASSERT_EQ(m.base[i], 0) << i;
        bda_close(&m);
        const struct stat st = stat_of(path);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_size, RELAY_STATE_SIZE);
        EXPECT_EQ(st.st_uid, geteuid());
        // As root, the expected group 4321 is neither the process's own nor given to the directory
        // here, so it can only come from the group named in shared.
        EXPECT_EQ(st.st_gid, c.in_group ? group : getegid());
    }
}

TEST_F(BdaFile, ContentOutlivesTheMappingAndIsShared)
{
    ASSERT_EQ(open_it(shared, &mapping), 0) << message;
    BdaMapping other{};
    ASSERT_EQ(open_it(shared, &other), 0) << message;
    // Written through one mapping and read through the other with nothing in between: private
    // copies of the file would fail here.
    mapping.base[BDA_RELAY_SHADOW_LO] = 0x5A;
    EXPECT_EQ(other.base[BDA_RELAY_SHADOW_LO], 0x5A); // two programs, one area
    bda_close(&other);
    EXPECT_EQ(other.base, nullptr);
    // With both mappings closed, the 0x5A read after the next open can only have come from the
    // file.
    bda_close(&mapping);

    ASSERT_EQ(open_it(shared, &mapping), 0) << message; // a later run
    EXPECT_EQ(mapping.base[BDA_RELAY_SHADOW_LO], 0x5A);
}

TEST_F(BdaFile, AnEmptyFileLeftByACreatorIsSized)
{
    // Stands for a creator that stopped between making the file and giving it its length. Size 0
    // is completed, while other wrong lengths, such as 255, are refused.
    plant(user_path, 0600, 0);
    ASSERT_EQ(open_it(user, &mapping), 0) << message;
    EXPECT_EQ(stat_of(user_path).st_size, RELAY_STATE_SIZE);
    EXPECT_EQ(mapping.base[BDA_SIZE - 1], 0);
}

TEST_F(BdaFile, RefusesAFileOthersCouldReachOrOfTheWrongSize)
{
    struct Case {
        bool in_group;
        mode_t mode;
        off_t size;
        int result;
        const char *must_say;
    };
    // Each row breaks one rule, so the expected text shows which check answered. For the group,
    // too few rights are refused as well as too many: 0600 would shut the other members out, 0664
    // lets outsiders read.
    const Case cases[] = {
        {false, 0666, RELAY_STATE_SIZE, EPERM,
         "has mode 0666 but must be 0600 (others could change it)"},
        {false, 0640, RELAY_STATE_SIZE, EPERM, "has mode 0640 but must be 0600"},
        {false, 0600, 4096, EINVAL, "is 4096 bytes long, not 1824"},
        {true, 0666, RELAY_STATE_SIZE, EPERM,
         "has mode 0666 but must be 0660 (users outside the group could change it)"},
        {true, 0664, RELAY_STATE_SIZE, EPERM, "has mode 0664 but must be 0660 (users outside"},
        {true, 0600, RELAY_STATE_SIZE, EPERM,
         "has mode 0600 but must be 0660 (the whole group shares it)"},
        {true, 0660, 255, EINVAL, "is 255 bytes long, not 1824"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.must_say);
        const std::string &path = c.in_group ? group_path : user_path;
        unlink(path.c_str());
        plant(path, c.mode, c.size);
        if (c.in_group) {
            // As root, the planted file does not start out in group 4321; without this the group
            // could be refused in place of the mode or size. The -1 leaves the owner alone.
            ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
        }
        BdaMapping m{};
        EXPECT_EQ(open_it(c.in_group ? shared : user, &m), c.result);
        EXPECT_EQ(m.base, nullptr);
        EXPECT_NE(said().find("the relay state " + path + " "), std::string::npos) << said();
        EXPECT_NE(said().find(c.must_say), std::string::npos) << said();
        EXPECT_NE(said().find("remove " + path + " to start over"), std::string::npos) << said();
        EXPECT_EQ(stat_of(path).st_mode & 07777, c.mode); // left as found
    }
}

TEST_F(BdaFile, InAUsersPlaceAFileOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    // Mode and size are right, which leaves the owner as the only ground for refusal.
    plant(user_path, 0600, RELAY_STATE_SIZE);
    ASSERT_EQ(chown(user_path.c_str(), 4321, 4321), 0);
    EXPECT_EQ(open_it(user, &mapping), EPERM);
    EXPECT_EQ(mapping.base, nullptr);
    EXPECT_NE(said().find("belongs to user 4321, not to this user (0)"), std::string::npos)
        << said();
}

// In the group's folder any member may have made the file; what counts is
// its group.
TEST_F(BdaFile, InTheGroupsFolderAnotherMembersFileIsUsedAndAnotherGroupsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    plant(group_path, 0660, RELAY_STATE_SIZE);
    ASSERT_EQ(chown(group_path.c_str(), 4322, group), 0);
    ASSERT_EQ(open_it(shared, &mapping), 0) << message;
    bda_close(&mapping);

    // Only the group changes from the accepted case above, so the refusal must come from it and
    // not from the foreign owner 4322.
    ASSERT_EQ(chown(group_path.c_str(), 4322, 4323), 0);
    EXPECT_EQ(open_it(shared, &mapping), EPERM);
    EXPECT_EQ(mapping.base, nullptr);
    EXPECT_NE(said().find("belongs to group 4323, not to the board's group tovrik (" +
                          std::to_string(group) + ")"),
              std::string::npos)
        << said();
}

// Without root, another user's 0600 file cannot even be opened; the refusal
// still says whose it is and how to start over.
TEST_F(BdaFile, InAUsersPlaceAFileClosedToThisUserIsRefusedWithAFix)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // mkdtemp makes the directory 0700. Opened up, it lets the child look the file up and name its
    // owner, though the file itself stays closed to it.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    plant(user_path, 0600, RELAY_STATE_SIZE);
    // Setting all three user ids gives root up for good, so a child does it and the test program
    // keeps its rights for the cleanup.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BdaMapping m{};
        const bool refused =
            setresuid(65534, 65534, 65534) == 0 && open_it(user, &m) == EPERM &&
            m.base == nullptr &&
            said().find("belongs to user 0, not to this user (65534)") != std::string::npos &&
            said().find("remove " + user_path) != std::string::npos;
        // The verdict travels as the exit status, since a failed expectation in the child would
        // not be counted by the parent. _exit also keeps the child from running TearDown and
        // deleting the directory.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(stat_of(user_path).st_uid, 0u); // left as found
}

// A user outside the group cannot reach the group's folder (mode 2770): told
// to join the group.
TEST_F(BdaFile, OutsideTheGroupTheRefusalSaysHowToGetIn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(chown(dir.c_str(), 0, group), 0);
    ASSERT_EQ(chmod(dir.c_str(), 02770), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BdaMapping m{};
        const gid_t none = 65534;
        // The order matters: groups and group id are dropped while still root, because after
        // setresuid the process may no longer change them. The file was never created, as the
        // closed directory must stop the open with EACCES before that counts.
        const bool refused =
            setgroups(0, nullptr) == 0 && setresgid(none, none, none) == 0 &&
            setresuid(65534, 65534, 65534) == 0 && open_it(shared, &m) == EACCES &&
            m.base == nullptr &&
            said() == "cannot open the relay state " + group_path +
                          ": Permission denied; join the group tovrik (then log in again) or "
                          "run as root";
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A symbolic link planted in the file's place is not followed: the file it
// points to is neither created nor written.
TEST_F(BdaFile, SymbolicLinkInItsPlaceIsRefused)
{
    for (const BoardPlaces *places : {&user, &shared}) {
        SCOPED_TRACE(places->state_path);
        // The target does not exist, so an open that followed the link and created the file would
        // leave it behind as evidence.
        const std::string target = dir + "/target";
        ASSERT_EQ(symlink(target.c_str(), places->state_path), 0);
        // ELOOP is what open reports for a symbolic link under O_NOFOLLOW.
        EXPECT_EQ(open_it(*places, &mapping), ELOOP);
        EXPECT_EQ(mapping.base, nullptr);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// Works on filled-in stat structures with no file behind them, so foreign owners and devices can
// be judged without root.
TEST(BdaFileCheck, JudgesKindOwnerGroupModeAndSizeForEachPlace)
{
    struct Case {
        const char *what;
        bool in_group;
        uid_t owner;
        gid_t group;
        mode_t mode;
        off_t size;
        int result;
    };
    // In a user's place fewer rights are accepted, so 0400 passes while 0604 does not; the group's
    // place wants its full 0660, so 0640 fails. Size 0 passes for a regular file, but the device
    // of size 0 is still refused for its kind.
    const Case cases[] = {
        {"a user's: ours, sized", false, 1000, 1000, S_IFREG | 0600, RELAY_STATE_SIZE, 0},
        {"a user's: ours, not yet sized", false, 1000, 1000, S_IFREG | 0600, 0, 0},
        {"a user's: ours, read-only for us", false, 1000, 1000, S_IFREG | 0400, RELAY_STATE_SIZE,
         0},
        {"a user's: another user's", false, 1001, 1000, S_IFREG | 0600, RELAY_STATE_SIZE, EPERM},
        {"a user's: root's, seen by a user", false, 0, 0, S_IFREG | 0600, RELAY_STATE_SIZE, EPERM},
        {"a user's: others may read", false, 1000, 1000, S_IFREG | 0604, RELAY_STATE_SIZE, EPERM},
        {"a user's: not a regular file", false, 1000, 1000, S_IFDIR | 0700, RELAY_STATE_SIZE,
         EINVAL},
        {"a user's: too short", false, 1000, 1000, S_IFREG | 0600, 255, EINVAL},
        {"the group's: ours", true, 1000, 500, S_IFREG | 0660, RELAY_STATE_SIZE, 0},
        {"the group's: another member's", true, 1001, 500, S_IFREG | 0660, RELAY_STATE_SIZE, 0},
        {"the group's: root's, not yet sized", true, 0, 500, S_IFREG | 0660, 0, 0},
        {"the group's: another group", true, 1000, 501, S_IFREG | 0660, RELAY_STATE_SIZE, EPERM},
        {"the group's: private to its maker", true, 1000, 500, S_IFREG | 0600, RELAY_STATE_SIZE,
         EPERM},
        {"the group's: read-only for the group", true, 1000, 500, S_IFREG | 0640, RELAY_STATE_SIZE,
         EPERM},
        {"the group's: others may read", true, 1000, 500, S_IFREG | 0664, RELAY_STATE_SIZE, EPERM},
        {"the group's: a device", true, 0, 500, S_IFCHR | 0660, 0, EINVAL},
        {"the group's: too long", true, 1000, 500, S_IFREG | 0660, 4096, EINVAL},
    };
    const BoardPlaces user = {"/dev/shm/tovrik-bda", false, static_cast<gid_t>(-1)};
    const BoardPlaces shared = {"/run/tovrik/relay-state", true, 500};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st {
        };
        st.st_uid = c.owner;
        st.st_gid = c.group;
        st.st_mode = c.mode;
        st.st_size = c.size;
        char message[512] = "";
        // The 1000 is the user id to judge as: owner 1000 is this user, 1001 and 0 are others.
        EXPECT_EQ(bda_file_check(&st, c.in_group ? &shared : &user, 1000, message, sizeof message),
                  c.result);
        // A message must be there exactly when the file is refused; the buffer starts empty for
        // each case.
        EXPECT_EQ(c.result == 0, message[0] == '\0') << message;
    }
}

} // namespace
