// The BIOS data area in shared memory, for real, under test-only names.
#include "driver/platform/hardware/shm_bda.h"

#include "board/board_facts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Each test of this fixture works on a shared memory object of its own, unlinked before and after
// it, so bda_open meets nothing there unless plant has put something in place. open_it leaves the
// text of a refusal in message, and stat_of opens the object afresh by name, so it reports the
// object itself and not what a mapping shows.
class ShmBda : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The pid keeps test processes running side by side apart, the test name keeps tests
        // within one process apart.
        name = "/tovrik-test-bda-" + std::to_string(getpid()) + "-" + info->name();
        shm_unlink(name.c_str());
    }
    void TearDown() override
    {
        // Also reached after a refused open, so bda_close has to accept a mapping whose base is
        // null.
        bda_close(&mapping);
        shm_unlink(name.c_str());
    }
    int open_it(BdaMapping *m) { return bda_open(name.c_str(), m, message, sizeof message); }
    // Puts an object in place the way someone else might have left it.
    void plant(mode_t mode, off_t size)
    {
        // O_EXCL makes this fail when the name is taken, so a caller that plants repeatedly must
        // unlink first.
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // The umask trims the mode given to shm_open (with 022, 0666 would become 0644); fchmod
        // sets it exactly.
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    struct stat stat_of()
    {
        struct stat st {
        };
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(fstat(fd, &st), 0);
        close(fd);
        return st;
    }
    std::string name;
    BdaMapping mapping{};
    char message[512] = "";
};

TEST_F(ShmBda, FirstUseCreatesAZeroFilledPrivateObject)
{
    const mode_t old_umask = umask(0); // the mode must not depend on the umask
    const int err = open_it(&mapping);
    // Restored before the ASSERT, which would return from the test and leave the process with
    // umask 0.
    umask(old_umask);
    ASSERT_EQ(err, 0) << message;
    for (int i = 0; i < BDA_SIZE; ++i)
        ASSERT_EQ(mapping.base[i], 0) << i;
    const struct stat st = stat_of();
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, BDA_SIZE);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(ShmBda, ContentOutlivesTheMappingAndIsShared)
{
    ASSERT_EQ(open_it(&mapping), 0) << message;
    BdaMapping other{};
    ASSERT_EQ(open_it(&other), 0) << message;
    mapping.base[BDA_RELAY_SHADOW_LO] = 0x5A;
    EXPECT_EQ(other.base[BDA_RELAY_SHADOW_LO], 0x5A); // two programs, one area
    bda_close(&other);
    EXPECT_EQ(other.base, nullptr);
    bda_close(&mapping);

    // Both mappings are closed by now, so 0x5A can only come from the named object, which lasts
    // until shm_unlink.
    ASSERT_EQ(open_it(&mapping), 0) << message; // a later run
    EXPECT_EQ(mapping.base[BDA_RELAY_SHADOW_LO], 0x5A);
}

TEST_F(ShmBda, AnEmptyObjectLeftByACreatorIsSized)
{
    // Size 0 is the state between a creator's shm_open and its ftruncate.
    plant(0600, 0);
    ASSERT_EQ(open_it(&mapping), 0) << message;
    EXPECT_EQ(stat_of().st_size, BDA_SIZE);
    // Reading a mapped page that lies wholly past the object's end raises SIGBUS, so this also
    // shows that the object grew.
    EXPECT_EQ(mapping.base[BDA_SIZE - 1], 0);
}

TEST_F(ShmBda, RefusesAnObjectOthersCouldReachOrOfTheWrongSize)
{
    struct Case {
        mode_t mode;
        off_t size;
        int result;
        const char *must_say;
    };
    // The first two cases have the right size and the third the right mode, so each has one ground
    // for refusal.
    const Case cases[] = {
        {0666, BDA_SIZE, EPERM, "has mode 0666 but must be 0600"},
        {0640, BDA_SIZE, EPERM, "has mode 0640"},
        {0600, 4096, EINVAL, "is 4096 bytes long, not 256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.must_say);
        shm_unlink(name.c_str());
        plant(c.mode, c.size);
        BdaMapping m{};
        EXPECT_EQ(open_it(&m), c.result);
        EXPECT_EQ(m.base, nullptr);
        EXPECT_NE(std::string(message).find(c.must_say), std::string::npos) << message;
        EXPECT_NE(std::string(message).find("remove /dev/shm" + name), std::string::npos)
            << message;
        EXPECT_EQ(stat_of().st_mode & 07777, c.mode); // left as found
    }
}

TEST_F(ShmBda, RefusesAnObjectOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give an object away";
    plant(0600, BDA_SIZE);
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // The id needs no account; it only has to differ from the caller's 0.
    ASSERT_EQ(fchown(fd, 4321, 4321), 0);
    close(fd);
    EXPECT_EQ(open_it(&mapping), EPERM);
    EXPECT_EQ(mapping.base, nullptr);
    EXPECT_NE(std::string(message).find("belongs to user 4321, not to this user (0)"),
              std::string::npos)
        << message;
}

// Without root, another user's 0600 object cannot even be opened; the refusal
// still says whose it is and how to start over.
TEST_F(ShmBda, ObjectClosedToThisUserIsRefusedWithAFix)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    plant(0600, BDA_SIZE);
    // Setting all three user ids cannot be undone, so a child gives up root and the parent keeps
    // it for the cleanup.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BdaMapping m{};
        // The order matters: the ids change before the open, and open_it fills message before it
        // is searched.
        const bool refused = setresuid(65534, 65534, 65534) == 0 && open_it(&m) == EPERM &&
                             m.base == nullptr &&
                             std::string(message).find(
                                 "belongs to user 0, not to this user (65534)") !=
                                 std::string::npos &&
                             std::string(message).find("remove /dev/shm" + name) !=
                                 std::string::npos;
        // An EXPECT failing in the child would not reach the parent's results, so the exit status
        // carries the verdict; _exit skips the exit handlers and stdio buffers copied from the
        // parent.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(stat_of().st_uid, 0u); // left as found
}

// A symbolic link planted in the object's place is not followed: the file it
// points to is neither created nor written.
TEST_F(ShmBda, SymbolicLinkInItsPlaceIsRefused)
{
    // An array, because mkdtemp writes the final name over the X characters.
    char folder[] = "/tmp/tovrik-shm-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string target = std::string(folder) + "/target";
    // On Linux shm_open looks the name up under /dev/shm, so the link stands exactly where the
    // object would.
    const std::string link = "/dev/shm" + name;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    EXPECT_NE(open_it(&mapping), 0);
    EXPECT_EQ(mapping.base, nullptr);
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    unlink(link.c_str());
    // rmdir removes only an empty folder, which holds as long as the target was not created.
    rmdir(folder);
}

// Made-up stat values let the check be tried for user 1000 without root or real objects.
TEST(BdaObjectCheck, JudgesOwnerKindModeAndSize)
{
    struct Case {
        const char *what;
        uid_t owner;
        mode_t mode;
        off_t size;
        int result;
    };
    // 0400 passes because it gives nothing to group or others, while 0604 fails on the read bit
    // for others. Size 0 passes as not yet sized, but 255 is one byte short of 256.
    const Case cases[] = {
        {"ours, sized", 1000, S_IFREG | 0600, BDA_SIZE, 0},
        {"ours, not yet sized", 1000, S_IFREG | 0600, 0, 0},
        {"ours, read-only for us", 1000, S_IFREG | 0400, BDA_SIZE, 0},
        {"another user's", 1001, S_IFREG | 0600, BDA_SIZE, EPERM},
        {"root's, seen by a user", 0, S_IFREG | 0600, BDA_SIZE, EPERM},
        {"others may read", 1000, S_IFREG | 0604, BDA_SIZE, EPERM},
        {"not a regular object", 1000, S_IFDIR | 0700, BDA_SIZE, EINVAL},
        {"too short", 1000, S_IFREG | 0600, 255, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st {
        };
        st.st_uid = c.owner;
        st.st_mode = c.mode;
        st.st_size = c.size;
        char message[512] = "";
        EXPECT_EQ(bda_object_check(&st, 1000, "/tovrik-bda", message, sizeof message), c.result);
        // Checks both directions: a refusal must leave a message, and a success must leave it
        // empty.
        EXPECT_EQ(c.result == 0, message[0] == '\0') << message;
    }
}

} // namespace
