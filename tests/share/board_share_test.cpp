// The lock, the user table and the relay control on a shared mapping of the
// test's own, used by forked processes as the programs on one board use it.
#include "share/board_share.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class BoardShareTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        void *mapping =
            mmap(nullptr, MAPPED, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        share = static_cast<BoardShare *>(mapping);
        counter = reinterpret_cast<std::uint64_t *>(share + 1);
    }
    void TearDown() override { munmap(share, MAPPED); }

    // The share, and after it a word for the tests' own counting.
    static constexpr std::size_t MAPPED = sizeof(BoardShare) + sizeof(std::uint64_t);

    // Forks a process that runs `body` and then ends with its result.
    template <typename Body> pid_t child(Body body)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(body());
        }
        return pid;
    }
    static int exit_code(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    BoardShare *share = nullptr;
    std::uint64_t *counter = nullptr;
};

TEST_F(BoardShareTest, IdentityNamesTheRunningProcessWithItsStartTime)
{
    const BoardWho me = process_self();
    EXPECT_EQ(board_who_pid(me), getpid());
    EXPECT_EQ(process_identity(getpid()), me);
    EXPECT_TRUE(process_alive(me));
    EXPECT_FALSE(process_alive(me + (BoardWho{1} << 32))) << "the same pid, started later";
    EXPECT_FALSE(process_alive(0x7FFFFFF0)) << "no such pid";

    const pid_t ended = child([] { return 0; });
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT);
    const BoardWho seen = process_identity(ended); // a zombie until reaped
    exit_code(ended);
    EXPECT_EQ(seen, BOARD_NOBODY) << "an ended process counts as gone";

    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t forked = child([&] {
        const BoardWho mine = process_self();
        return write(pipes[1], &mine, sizeof mine) == sizeof mine ? 0 : 1;
    });
    BoardWho childs = BOARD_NOBODY;
    ASSERT_EQ(read(pipes[0], &childs, sizeof childs), static_cast<ssize_t>(sizeof childs));
    EXPECT_EQ(exit_code(forked), 0);
    EXPECT_EQ(board_who_pid(childs), forked) << "a forked child is a process of its own";
    close(pipes[0]);
    close(pipes[1]);
}

// Two processes count through the lock; neither loses the other's steps.
TEST_F(BoardShareTest, LockMakesEachReadModifyWriteWhole)
{
    constexpr int STEPS = 200000;
    auto count = [this] {
        for (int i = 0; i < STEPS; ++i) {
            board_share_lock(share, process_self());
            // A plain read and write: whole only under the lock.
            const std::uint64_t seen = std::atomic_ref(*counter).load();
            std::atomic_ref(*counter).store(seen + 1);
            board_share_unlock(share);
        }
        return 0;
    };
    const pid_t a = child(count);
    const pid_t b = child(count);
    count();
    EXPECT_EQ(exit_code(a), 0);
    EXPECT_EQ(exit_code(b), 0);
    EXPECT_EQ(*counter, 3u * STEPS);
    EXPECT_EQ(share->waiters, 0u) << "every sleeper counted out";
    EXPECT_EQ(share->lock, BOARD_NOBODY);
}

// A holder killed inside its operation: the next taker goes ahead, and says
// it took the lock over.
TEST_F(BoardShareTest, LockOfAKilledHolderIsTakenOver)
{
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t holder = child([&] {
        board_share_lock(share, process_self());
        const char byte = 'l';
        if (write(pipes[1], &byte, 1) != 1) {
            return 1;
        }
        pause();
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(read(pipes[0], &byte, 1), 1);
    EXPECT_EQ(board_who_pid(share->lock), holder);
    kill(holder, SIGKILL);
    EXPECT_EQ(exit_code(holder), 128 + SIGKILL);

    board_share_lock(share, process_self());
    EXPECT_EQ(share->lock, process_self());
    EXPECT_EQ(share->takeovers, 1u);
    board_share_unlock(share);
    close(pipes[0]);
    close(pipes[1]);
}

TEST_F(BoardShareTest, UsersJoinLeaveAndThoseThatEndedAreNotListed)
{
    BoardUser users[BOARD_USER_SLOTS];
    EXPECT_EQ(board_share_users(share, users, BOARD_USER_SLOTS), 0u);
    ASSERT_EQ(board_share_join(share, process_self(), "first"), 0);
    ASSERT_EQ(board_share_join(share, process_self(), "again"), 0) << "joined once";

    // A user killed before it could leave, and one whose pid came back with
    // another process: neither is listed, and their entries are taken again.
    const pid_t killed = child([] { return 0; });
    exit_code(killed);
    share->users[1].who = static_cast<BoardWho>(killed) | (BoardWho{7} << 32);
    share->users[2].who = process_self() + (BoardWho{1} << 32);
    ASSERT_EQ(board_share_users(share, users, BOARD_USER_SLOTS), 1u);
    EXPECT_EQ(users[0].pid, getpid());
    EXPECT_STRNE(users[0].name, "") << "the kernel's name of the process";

    ASSERT_EQ(board_share_join(share, process_identity(getppid()), "parent"), 0);
    EXPECT_EQ(share->users[1].who, process_identity(getppid())) << "a dead user's entry reused";

    // A table full of running programs: one more uses the board unlisted.
    std::memset(share->users, 0, sizeof share->users);
    for (std::uint32_t n = 0; n < BOARD_USER_SLOTS; ++n) {
        share->users[n].who = process_self();
    }
    const BoardWho parent = process_identity(getppid());
    EXPECT_EQ(board_share_join(share, parent, "parent"), ENOSPC);

    board_share_leave(share, process_self());
    EXPECT_EQ(board_share_users(share, users, BOARD_USER_SLOTS), 0u) << "left, every entry";
}

TEST_F(BoardShareTest, ControlIsOneProgramsUntilItEnds)
{
    const BoardWho me = process_self();
    BoardWho holder = BOARD_NOBODY;
    ASSERT_EQ(board_share_control_take(share, me, &holder), 0);
    ASSERT_EQ(board_share_control_take(share, me, &holder), 0) << "taken again by its holder";
    EXPECT_EQ(board_share_control_other(share, me), BOARD_NOBODY);

    // Another program is refused and told who holds it; a program started
    // under the holder acts for it when the holder named itself to it.
    const BoardWho parent = process_identity(getppid());
    ASSERT_NE(parent, BOARD_NOBODY);
    EXPECT_EQ(board_share_control_take(share, parent, &holder), EBUSY);
    EXPECT_EQ(holder, me);
    const pid_t unnamed =
        child([&] { return board_share_control_other(share, process_self()) == me ? 0 : 1; });
    EXPECT_EQ(exit_code(unnamed), 0) << "a child of the holder acted for it unasked";
    const pid_t named = child([&] {
        setenv(BOARD_CONTROL_VARIABLE, std::to_string(getppid()).c_str(), 1);
        return board_share_control_other(share, process_self()) == BOARD_NOBODY ? 0 : 1;
    });
    EXPECT_EQ(exit_code(named), 0) << "a command run under the holder was refused";
    const pid_t misnamed = child([&] {
        setenv(BOARD_CONTROL_VARIABLE, "1", 1);
        return board_share_control_other(share, process_self()) == me ? 0 : 1;
    });
    EXPECT_EQ(exit_code(misnamed), 0) << "another holder's name counted";
    char message[256];
    board_share_control_message(me, message, sizeof message);
    EXPECT_EQ(std::string(message).rfind(
                  "relay control is held by process " + std::to_string(getpid()) + " (", 0),
              0u)
        << message;

    // Given back, or its holder gone: free again.
    board_share_control_give(share, me);
    EXPECT_EQ(share->control, BOARD_NOBODY);
    const pid_t taker = child([&] {
        BoardWho other = BOARD_NOBODY;
        return board_share_control_take(share, process_self(), &other);
    });
    EXPECT_EQ(exit_code(taker), 0);
    EXPECT_NE(share->control, BOARD_NOBODY) << "the ended child's control is still recorded";
    EXPECT_EQ(board_share_control_other(share, me), BOARD_NOBODY) << "but it counts for nothing";
    EXPECT_EQ(share->control, BOARD_NOBODY) << "and is cleared";
}

} // namespace
