// A program stopped (SIGSTOP) while it holds the board's lock: every other
// program's wait for the board ends on its timeout or stop signal, says once
// which program holds the board and that it is stopped, and the status and
// info show the lock's holder; reset --force powers the board up under it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/launch.h"
#include "support/pty_screen.h"
#include "support/run_tool.h"

namespace
{

using namespace std::chrono_literals;
using test_support::Ended;
using test_support::lines_of;

// Where the share lives in the state file (sim/sim_state.h).
constexpr const char *SHARE_OFFSET = "4352";

// Starts a program that takes the board's lock, and stops it (SIGSTOP)
// once it holds it: its pid, or -1.
pid_t stopped_holder(const std::string &state)
{
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) {
        return -1;
    }
    test_support::ChildWiring wiring;
    wiring.out = pipes[1];
    const pid_t holder =
        test_support::start_program({SHARE_HOLDER, state, "lock", SHARE_OFFSET}, {}, wiring);
    close(pipes[1]);
    pollfd ready{pipes[0], POLLIN, 0};
    char line[64] = {};
    const bool holds = poll(&ready, 1, 10000) == 1 && read(pipes[0], line, sizeof line - 1) > 0;
    close(pipes[0]);
    int status = 0;
    if (holder <= 0 || !holds || kill(holder, SIGSTOP) != 0 ||
        waitpid(holder, &status, WUNTRACED) != holder) {
        return -1;
    }
    return holder;
}

class StoppedHolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0);
        holder = stopped_holder(state);
        ASSERT_GT(holder, 0);
        held_by = "process " + std::to_string(holder) + " (share_holder)";
    }
    void TearDown() override
    {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }

    Ended io(const std::vector<std::string> &args)
    {
        return test_support::run_program(TOVRIK_IO_SIM, state, args);
    }

    test_support::TempDir dir;
    std::string state = dir.file("board.state");
    pid_t holder = -1;
    std::string held_by;
};

TEST_F(StoppedHolder, WaitEndsOnItsTimeoutNamingTheHolder)
{
    const Ended waited = io({"wait", "3", "1", "--timeout", "1500"});
    EXPECT_EQ(waited.status, 3) << waited.err;
    const std::vector<std::string> said = lines_of(waited.err);
    ASSERT_EQ(said.size(), 2u) << waited.err;
    EXPECT_EQ(said[0].rfind("tovrik-io-sim: waiting for the board: held by " + held_by +
                                ", which is stopped",
                            0),
              0u)
        << said[0];
    EXPECT_EQ(said[1].rfind("tovrik-io-sim: timed out after 1500 ms", 0), 0u) << said[1];
}

TEST_F(StoppedHolder, MonitorAndPulseEndOnTheirStopSignals)
{
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case &c : {Case{{"monitor"}, 0}, Case{{"pulse", "3", "100"}, 130}}) {
        SCOPED_TRACE(c.args[0]);
        test_support::ProgramOptions options;
        options.argv = {TOVRIK_IO_SIM};
        options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
        options.env = {{"TOVRIK_SIM_STATE", state}};
        test_support::Program program(options);
        usleep(300000); // inside its wait for the board by now
        program.signal(SIGTERM);
        const auto ended = program.wait_exit(10s);
        ASSERT_TRUE(ended) << "the wait for the board ignored SIGTERM";
        EXPECT_EQ(ended->status, c.status) << ended->err;
    }
}

TEST_F(StoppedHolder, StatusAndInfoShowTheHolderAndResetForceGoesAhead)
{
    const Ended status = test_support::run_tool(state, {"status"});
    EXPECT_NE(status.out.find("\nlock        held by " + held_by + ", stopped\n"),
              std::string::npos)
        << status.out;
    const Ended info = io({"info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\nlock      held by " + held_by + ", stopped\nrelays    unknown\n"),
              std::string::npos)
        << info.out;

    const Ended refused = test_support::run_tool(state, {"reset"});
    EXPECT_NE(refused.status, 0) << "a user is there";
    const Ended forced = test_support::run_tool(state, {"reset", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err,
              "tovrik-sim: reset without the board's lock, which " + held_by + ", stopped holds\n");
}

// The live view, running when another program stops holding the board:
// its title says who holds it, and q quits all the same.
TEST(StoppedHolderBesideTheView, TheViewNamesTheHolderAndQQuits)
{
    test_support::TempDir dir;
    const std::string state = dir.file("board.state");
    ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0);
    test_support::PtyScreen view(test_support::on_simulated_board({TOVRIK_IO_SIM, "watch"}, state));
    ASSERT_TRUE(view.wait_until([&] {
        return view.line(1).find("tovrik-io-sim") != std::string::npos;
    })) << view.dump();
    const pid_t holder = stopped_holder(state);
    ASSERT_GT(holder, 0);
    const std::string note = ", held by " + std::to_string(holder) + " (share_holder), stopped";
    EXPECT_TRUE(view.wait_until([&] { return view.line(1).find(note) != std::string::npos; }))
        << view.dump();
    ASSERT_TRUE(view.send("q"));
    const auto ended = view.wait_exit(10s);
    EXPECT_TRUE(ended) << "q was not heard while the board was held";
    if (ended) {
        EXPECT_EQ(test_support::describe(*ended), "exit 0");
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

} // namespace
