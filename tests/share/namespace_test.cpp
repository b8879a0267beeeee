// Programs in a pid namespace of their own (as a container runs them) on one
// share with programs outside it: a live holder is never taken over, a killed
// one is recovered, relay control holds both ways and the table lists them.
// The share lives at the start of a file of the test's own; the other side
// is tests/share/share_holder.cpp run under unshare(1).
#include "share/board_share.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/launch.h"
#include "support/temp_dir.h"

namespace
{

using namespace std::chrono_literals;

// With its own /proc (what a container has), and without it: then the
// program sees the /proc of the namespace it came from.
const std::vector<std::string> OWN_PROC = {"unshare", "-U",           "-r",          "-p",
                                           "-f",      "--mount-proc", "--kill-child"};
const std::vector<std::string> PARENTS_PROC = {"unshare", "-U", "-r", "-p", "-f", "--kill-child"};

// Why a pid namespace cannot be made here, or nothing when it can.
std::optional<std::string> namespaces_refused()
{
    std::vector<std::string> argv = OWN_PROC;
    argv.push_back("true");
    const pid_t pid = test_support::start_program(argv, {}, {});
    const auto ended = test_support::wait_ended(pid, 10s);
    if (!ended || ended->status != 0) {
        return "unshare -U -r -p -f --mount-proc is not permitted here (" +
               (ended ? test_support::describe(*ended) : std::string("no end")) + ")";
    }
    return std::nullopt;
}

class Namespaces : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const auto refused = namespaces_refused()) {
            GTEST_SKIP() << *refused;
        }
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, sizeof(BoardShare)), 0);
        void *mapping =
            mmap(nullptr, sizeof(BoardShare), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        share = static_cast<BoardShare *>(mapping);
        board_share_file(share, fd, 0);
    }
    void TearDown() override
    {
        for (const pid_t pid : started) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (share != nullptr) {
            board_share_unfile(share);
            munmap(share, sizeof(BoardShare));
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    // Starts share_holder under `prefix` and waits for its "ready" line:
    // the pid it is known by, or -1.
    long hold(const std::vector<std::string> &prefix, const std::string &what)
    {
        int pipes[2];
        if (pipe2(pipes, O_CLOEXEC) != 0) {
            return -1;
        }
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {SHARE_HOLDER, path, what});
        test_support::ChildWiring wiring;
        wiring.out = pipes[1];
        wiring.err = 2;
        started.push_back(test_support::start_program(argv, {}, wiring));
        close(pipes[1]);
        pollfd ready{pipes[0], POLLIN, 0};
        char line[64] = {};
        const bool got = poll(&ready, 1, 10000) == 1 && read(pipes[0], line, sizeof line - 1) > 0;
        close(pipes[0]);
        long pid = -1;
        return got && std::sscanf(line, "ready %ld", &pid) == 1 ? pid : -1;
    }

    // Runs share_holder under `prefix` to its end: its exit status.
    static int run(const std::vector<std::string> &prefix, const std::string &path,
                   const std::string &what)
    {
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {SHARE_HOLDER, path, what});
        test_support::ChildWiring wiring;
        wiring.err = 2;
        const auto ended =
            test_support::wait_ended(test_support::start_program(argv, {}, wiring), 20s);
        return ended ? ended->status : -2;
    }

    // Kills the holder (unshare, which takes its child with it) and waits
    // until the kernel has ended it: until no user but this test runs.
    void kill_holder()
    {
        ASSERT_FALSE(started.empty());
        ASSERT_GT(started.back(), 0);
        kill(started.back(), SIGKILL);
        waitpid(started.back(), nullptr, 0);
        started.pop_back();
        for (int tries = 0; tries < 1000 && others_running(); ++tries) {
            usleep(10000);
        }
    }
    bool others_running() const
    {
        for (const BoardUserSlot &slot : share->users) {
            const BoardWho who = std::atomic_ref(const_cast<BoardWho &>(slot.who)).load();
            if (who != BOARD_NOBODY && who != process_self() &&
                board_share_alive(share, who, nullptr)) {
                return true;
            }
        }
        return false;
    }

    // A forked waiter for the lock; reports on the pipe once it has it.
    pid_t waiter(int report)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            board_share_lock(share, process_self());
            const char byte = 'l';
            _exit(write(report, &byte, 1) == 1 ? 0 : 1);
        }
        return pid;
    }

    test_support::TempDir dir;
    std::string path = dir.file("share");
    int fd = -1;
    BoardShare *share = nullptr;
    std::vector<pid_t> started;
};

bool readable_within(int fd, int ms)
{
    pollfd wanted{fd, POLLIN, 0};
    return poll(&wanted, 1, ms) == 1;
}

TEST_F(Namespaces, ALiveHolderIsNotTakenOverAndAKilledOneIsRecovered)
{
    // Its own /proc: its pid 1 is init's here, with another start time.
    ASSERT_EQ(hold(OWN_PROC, "lock"), 1);
    BoardUser users[BOARD_USER_SLOTS];
    ASSERT_EQ(board_share_users(share, users, BOARD_USER_SLOTS), 1u) << "listed from here too";
    EXPECT_EQ(users[0].pid, 1);
    EXPECT_TRUE(users[0].elsewhere);
    EXPECT_STREQ(users[0].name, "share_holder");

    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t waiting = waiter(pipes[1]);
    EXPECT_FALSE(readable_within(pipes[0], 500)) << "a live holder's lock was taken";
    EXPECT_EQ(share->takeovers, 0u);

    ASSERT_GT(started.back(), 0);
    kill(started.back(), SIGKILL); // the waiter finds out by itself
    EXPECT_TRUE(readable_within(pipes[0], 10000)) << "the killed holder's lock stayed";
    EXPECT_EQ(share->takeovers, 1u);
    int status = 0;
    waitpid(waiting, &status, 0);
    EXPECT_EQ(board_share_users(share, users, BOARD_USER_SLOTS), 0u) << "the killed user listed";
    close(pipes[0]);
    close(pipes[1]);
}

TEST_F(Namespaces, WithoutItsOwnProcAProgramIsNamedAsThisSideSeesIt)
{
    // Its pid is 1 in its namespace, but /proc (this side's) gives 1 to
    // init: it must not take init's identity, or its lock would never end.
    const long pid = hold(PARENTS_PROC, "lock");
    ASSERT_GT(pid, 1);
    EXPECT_EQ(board_who_pid(share->lock), pid);
    EXPECT_TRUE(process_alive(share->lock));

    kill_holder();
    board_share_lock(share, process_self());
    EXPECT_EQ(share->takeovers, 1u);
    board_share_unlock(share);
}

TEST_F(Namespaces, RelayControlHoldsBothWays)
{
    const BoardWho me = process_self();
    ASSERT_EQ(board_share_join(share, me, "test"), 0);

    // Held in the namespace: refused here, and not cleared as gone.
    ASSERT_EQ(hold(OWN_PROC, "control"), 1);
    BoardWho holder = BOARD_NOBODY;
    EXPECT_EQ(board_share_control_take(share, me, &holder), EBUSY);
    EXPECT_EQ(board_share_control_other(share, me), holder);
    kill_holder();
    EXPECT_EQ(board_share_control_other(share, me), BOARD_NOBODY) << "ended with its program";

    // Held here: the namespace's program sees it held.
    ASSERT_EQ(board_share_control_take(share, me, &holder), 0);
    EXPECT_EQ(run(OWN_PROC, path, "sees"), 0);
    board_share_control_give(share, me);
    EXPECT_EQ(run(OWN_PROC, path, "sees"), 1);
    board_share_leave(share, me);
}

} // namespace
