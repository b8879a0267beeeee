// The descriptor owner: closes once, on every way out, and hands over cleanly.
#include "os/unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{

bool is_open(int fd)
{
    // Asking for the descriptor flags changes nothing on an open descriptor and fails on a closed
    // number.
    return fcntl(fd, F_GETFD) != -1;
}

int open_null()
{
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(UniqueFd, ClosesWhenItsOwnerGoesAndNotBefore)
{
    const int raw = open_null();
    {
        const UniqueFd fd{raw};
        EXPECT_TRUE(fd.valid());
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, ReleaseHandsTheDescriptorOver)
{
    int raw = -1;
    {
        UniqueFd fd{open_null()};
        raw = fd.release();
        EXPECT_FALSE(fd.valid());
    }
    EXPECT_TRUE(is_open(raw));
    // After release() no owner is left to close it, so the test does.
    close(raw);
}

TEST(UniqueFd, ResetAndMoveCloseTheOldOneOnly)
{
    const int first = open_null();
    // Opened while the first is still open, so the two numbers differ. Opened later, it could take
    // over the first one's number, and is_open(first) would then be true for the wrong file.
    const int second = open_null();
    UniqueFd fd{first};
    fd.reset(second);
    EXPECT_FALSE(is_open(first));
    UniqueFd taken{std::move(fd)};
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(taken.get(), second);
    EXPECT_TRUE(is_open(second));
    taken = UniqueFd{};
    EXPECT_FALSE(is_open(second));
}

TEST(UniqueFd, ClosingKeepsTheErrorBeingReported)
{
    UniqueFd fd{open_null()};
    // Set after the open, so that only reset() stands between this value and the check.
    errno = ENOSPC;
    fd.reset();
    EXPECT_EQ(errno, ENOSPC);
}

} // namespace
