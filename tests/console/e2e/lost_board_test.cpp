// The state file cut short or removed under a running program: one line
// naming the file and what happened, the terminal as it was, exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "board/board_facts.h"
#include "sim/board_model.h"
#include "sim/sim_control.h"
#include "support/pty_screen.h"
#include "support/temp_dir.h"

namespace
{

using test_support::Options;
using test_support::PtyScreen;

class LostBoard : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sim::SimBoard board;
        const sim::SimStatus opened = board.open(state, sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
        model_port_out8(board.state(), PORT_INPUT_SELECT, 1); // one access to list
    }

    Options program(std::vector<std::string> argv) const
    {
        return test_support::on_simulated_board(std::move(argv), state);
    }

    // Ends with status 1 after one line saying `what` about the state file,
    // and leaves the terminal as it found it.
    void expect_ended_saying(PtyScreen &screen, const std::string &what) const
    {
        const auto end = screen.wait_exit();
        ASSERT_TRUE(end) << "still running\n" << screen.dump();
        EXPECT_EQ(test_support::describe(*end), "exit 1") << screen.dump();
        const std::string said = "simulated board state file " + state + ": " + what;
        EXPECT_NE(screen.output().find(said), std::string::npos) << screen.dump();
        EXPECT_TRUE(test_support::same_settings(screen.settings(), test_support::fresh_settings()));
    }

    test_support::TempDir temp;
    const std::string state = temp.file();
};

TEST_F(LostBoard, TheConsoleEndsWhenItsFileIsCutShort)
{
    for (const off_t size : {off_t{0}, off_t{4096}}) {
        SCOPED_TRACE(size);
        std::filesystem::remove(state);
        SetUp();
        PtyScreen screen(program({TOVRIK_TEST_SIM}));
        ASSERT_TRUE(screen.wait_for_line(1, "Tovrik Test Program")) << screen.dump();
        ASSERT_EQ(::truncate(state.c_str(), size), 0);
        expect_ended_saying(screen, "cut short while in use");
    }
}

TEST_F(LostBoard, TheConsoleEndsWhenItsFileIsRemoved)
{
    PtyScreen screen(program({TOVRIK_TEST_SIM}));
    ASSERT_TRUE(screen.wait_for_line(1, "Tovrik Test Program")) << screen.dump();
    ASSERT_EQ(::unlink(state.c_str()), 0);
    expect_ended_saying(screen, "removed while in use");
}

TEST_F(LostBoard, TheWatchViewAndAFollowedTraceEndWhenTheFileIsCutShort)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"watch"},
          std::vector<std::string>{"trace", "--follow", "-n", "1"}}) {
        SCOPED_TRACE(args[0]);
        std::filesystem::remove(state);
        SetUp();
        std::vector<std::string> argv{TOVRIK_SIM_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        PtyScreen screen(program(argv));
        if (args[0] == "watch") {
            ASSERT_TRUE(screen.wait_until([&] { return screen.line(4).rfind("inputs", 0) == 0; }))
                << screen.dump();
        } else {
            // The one access listed: the trace has the board and follows it.
            ASSERT_TRUE(screen.wait_until([&] {
                return screen.line(1).find("write") != std::string::npos;
            })) << screen.dump();
        }
        ASSERT_EQ(::truncate(state.c_str(), 0), 0);
        expect_ended_saying(screen, "cut short while in use");
        EXPECT_NE(screen.output().find("tovrik-sim: simulated board state file"),
                  std::string::npos);
    }
}

// The scripting tool's live view drives the board through the driver, whose
// simulated platform ends the program: the view's terminal is put back too.
TEST_F(LostBoard, TheScriptingToolsLiveViewEndsWhenTheFileIsCutShort)
{
    PtyScreen screen(program({TOVRIK_IO_SIM, "watch"}));
    ASSERT_TRUE(screen.wait_until([&] {
        for (int row = 1; row <= 25; ++row) {
            if (screen.line(row).find("nputs") != std::string::npos) {
                return (screen.settings().c_lflag & ICANON) == 0;
            }
        }
        return false;
    })) << screen.dump();
    ASSERT_EQ(::truncate(state.c_str(), 0), 0);
    expect_ended_saying(screen, "cut short while in use");
    EXPECT_NE(screen.output().find("tovrik-io-sim: simulated board state file"), std::string::npos);
}

} // namespace
