// The board's lock file, for real, in a folder of the test's own.
#include "driver/platform/hardware/board_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Runs the board lock's take and give calls on a real file and checks their errno results, the pid
// recorded in the file, and its mode and group. SetUp only names the lock file, so each test
// starts without one until take() or hold_elsewhere() creates it. `fd` belongs to the lock under
// test and `other` to a rival holder; both are -1 while nothing is held. TearDown gives up
// whichever is left, even after a failed assertion, then deletes the folder.
class BoardLock : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tovrik-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/tovrik.lock";
    }
    void TearDown() override
    {
        board_lock_give(&fd);
        if (other >= 0)
            close(other);
        std::filesystem::remove_all(dir);
    }
    int take(mode_t mode = 0644, gid_t group = static_cast<gid_t>(-1))
    {
        return board_lock_take(path.c_str(), mode, group, &fd, &holder);
    }
    std::string contents() const
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Another program holding the board, with `pid_text` in the file.
    void hold_elsewhere(const char *pid_text)
    {
        // flock locks belong to the open file description, so this separate open conflicts with
        // take() even within one process. Without O_TRUNC, older text longer than `pid_text` would
        // keep its tail.
        other = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(other, 0);
        ASSERT_EQ(flock(other, LOCK_EX), 0);
        ASSERT_EQ(write(other, pid_text, std::strlen(pid_text)),
                  static_cast<ssize_t>(std::strlen(pid_text)));
    }
    std::string dir, path;
    int fd = -1;
    int other = -1;
    long holder = -1;
};

TEST_F(BoardLock, TakenLockRecordsOurPidAndGivingItBackClearsIt)
{
    ASSERT_EQ(take(), 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(contents(), std::to_string(getpid()) + "\n");
    board_lock_give(&fd);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(contents(), "");
}

// A new lock file gets exactly the mode asked for, whatever the umask, and the
// group asked for (another one as root; without root only our own is ours to
// give).
TEST_F(BoardLock, ANewLockFileGetsItsModeAndGroup)
{
    const gid_t group = geteuid() == 0 ? 4321 : getegid();
    struct Case {
        mode_t umask;
        mode_t mode;
        bool with_group;
    };
    // Umask 077 would cut a plain 0660 creation to 0600, so the second case fails unless the mode
    // is set explicitly.
    const Case cases[] = {{022, 0644, false}, {077, 0660, true}, {0, 0660, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const mode_t old_umask = umask(c.umask);
        const int err = take(c.mode, c.with_group ? group : static_cast<gid_t>(-1));
        // Restored before the assertion, which may leave the test early and would carry the umask
        // into later ones.
        umask(old_umask);
        ASSERT_EQ(err, 0);
        struct stat st {
        };
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, c.with_group ? group : getegid());
        board_lock_give(&fd);
        unlink(path.c_str());
    }
}

TEST_F(BoardLock, AForkedChildGivingItsCopyBackLeavesTheParentHolding)
{
    ASSERT_EQ(take(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's descriptor shares the parent's open file description, so an explicit unlock
        // here would free the parent's lock too.
        board_lock_give(&fd);
        // A normal return would run TearDown in the child and delete the parent's folder.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(contents(), std::to_string(getpid()) + "\n");
    int again = -1;
    EXPECT_EQ(board_lock_take(path.c_str(), 0644, static_cast<gid_t>(-1), &again, &holder),
              EWOULDBLOCK);
    EXPECT_EQ(holder, static_cast<long>(getpid()));
}

TEST_F(BoardLock, AHeldLockIsRefusedWithTheHoldersPid)
{
    struct Case {
        const char *file;
        long pid;
    };
    // Text that gives no positive number reports holder 0, yet the lock is still refused.
    const Case cases[] = {{"4321\n", 4321}, {"", 0}, {"garbage", 0}, {"-5\n", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        hold_elsewhere(c.file);
        EXPECT_EQ(take(), EWOULDBLOCK);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(holder, c.pid);
        EXPECT_EQ(contents(), c.file); // the holder's record is left alone
        close(other);
        other = -1;
        // The next case needs a new file: writing "" over "4321\n" would leave the old pid
        // readable.
        unlink(path.c_str());
    }
}

TEST_F(BoardLock, ALockLeftByAnEndedHolderIsTakenOver)
{
    hold_elsewhere("4321\n");
    close(other); // the kernel drops the lock with the holder
    other = -1;
    ASSERT_EQ(take(), 0);
    EXPECT_EQ(contents(), std::to_string(getpid()) + "\n");
}

TEST_F(BoardLock, ASymbolicLinkInItsPlaceIsNotFollowed)
{
    // The target is never created, so an open that followed the link with O_CREAT would make it
    // appear.
    const std::string target = dir + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(take(), ELOOP);
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(BoardLock, AMissingFolderIsReported)
{
    path = dir + "/no/such/tovrik.lock";
    EXPECT_EQ(take(), ENOENT);
}

} // namespace
