// Each program, and a program using the driver as a library, started with
// descriptor 0, 1 or 2 closed: the board's state file must never take the
// free number, where it would become the screen or the keyboard.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "sim/sim_control.h"
#include "support/launch.h"
#include "support/temp_dir.h"

namespace
{

// Relay n is bit n of the output word, so relay 5 alone reads as 0x20 and relay 12 alone as
// 0x1000.
constexpr std::uint32_t RELAY_5 = 1u << 5;
constexpr std::uint32_t RELAY_12 = 1u << 12;
// Read as keys these are 'S', '5', Enter: a state file taken for the
// keyboard would switch relay 5.
constexpr std::uint32_t INPUTS_THAT_SPELL_S5 = 0x000D3553u;

// Each test gets a temporary directory and a freshly made state file of its own. The programs find
// the board through the path in their environment, and the test opens the same file again once
// they have ended or drawn enough.
class ClosedDescriptor : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sim::SimBoard board;
        const sim::SimStatus opened = board.open(state, sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
        // On a little-endian machine the bytes of this word are 53 35 0D 00, so a reader going
        // through the file meets S, 5 and carriage return in that order.
        board.set_inputs(INPUTS_THAT_SPELL_S5);
    }

    test_support::ProgramOptions options(const std::string &program,
                                         std::vector<std::string> args = {})
    {
        // Descriptor and input stay at their defaults here; each test sets what it needs on the
        // returned copy.
        test_support::ProgramOptions o;
        o.argv = {program};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.env = {{"TOVRIK_SIM_STATE", state}};
        return o;
    }

    // Opens the board as the tools do: refused unless whole and of this version.
    ::testing::AssertionResult intact(sim::Snapshot *seen = nullptr) const
    {
        // With an error_code the size query does not throw: a missing file gives an error and
        // becomes a failed assertion. The size is compared before opening, so a file that grew or
        // shrank is reported with its byte count.
        std::error_code error;
        const auto size = std::filesystem::file_size(state, error);
        if (error || size != sizeof(SimState)) {
            return ::testing::AssertionFailure() << "state file is " << size << " bytes";
        }
        sim::SimBoard board;
        const sim::SimStatus opened = board.open(state, sim::OpenMode::existing);
        if (!opened.ok()) {
            return ::testing::AssertionFailure() << opened.message;
        }
        // The snapshot is filled only on success, which is why callers that read it stop at
        // ASSERT_TRUE first.
        if (seen != nullptr) {
            *seen = board.snapshot();
        }
        return ::testing::AssertionSuccess();
    }

    // Must stay declared before the path, whose initializer calls it; members are built in
    // declaration order.
    test_support::TempDir temp;
    const std::string state = temp.file();
};

TEST_F(ClosedDescriptor, TheConsoleNeverTakesTheBoardForItsScreenOrKeyboard)
{
    // The state file is not made anew between the two passes, so relay 12 must be on after the
    // second as well as after the first.
    for (const int closed : {1, 2}) {
        SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
        test_support::ProgramOptions run = options(TOVRIK_TEST_SIM);
        run.closed = closed;
        run.input = "S12\rq";
        const test_support::Ended ended = test_support::run_program_to_end(run);
        EXPECT_EQ(ended.status, 0) << ended.err;
        sim::Snapshot board;
        ASSERT_TRUE(intact(&board));
        EXPECT_EQ(board.relay_outputs, RELAY_12) << "only the typed command switched";
        EXPECT_EQ(board.inputs, INPUTS_THAT_SPELL_S5);
    }
    // Keys from a closed standard input: none ever come, so it runs until told.
    sim::Snapshot before;
    // Taken after the loop, whose checks expect 0x1000 here. Keys read from the state file would
    // add relay 5 and give 0x1020.
    ASSERT_TRUE(intact(&before));
    test_support::ProgramOptions run = options(TOVRIK_TEST_SIM);
    run.closed = 0;
    test_support::Program console(run);
    // This much output means the console has gone through its loop for a while, so it had its
    // chance to read keys before it is told to end.
    ASSERT_TRUE(console.wait_output(20000)) << "the console should be drawing its passes";
    console.signal(SIGTERM);
    const std::optional<test_support::Ended> ended = console.wait_exit();
    ASSERT_TRUE(ended);
    // Death by the signal itself is expected; a console that had left its loop earlier would show
    // an exit status instead.
    EXPECT_EQ(ended->signal, SIGTERM) << "exit " << ended->status << ": " << ended->err;
    sim::Snapshot board;
    ASSERT_TRUE(intact(&board));
    EXPECT_EQ(board.relay_outputs, before.relay_outputs) << "the state file was read as keys";
}

TEST_F(ClosedDescriptor, ThePanelNeverWritesItsOutputIntoTheBoard)
{
    // Each case closes one descriptor and names the exit status wanted. The refused input 99 must
    // still end with 2 although its message has no standard error to go to.
    struct Case {
        int closed;
        std::vector<std::string> args;
        int status;
    } const cases[] = {
        {0, {"inputs", "0x5"}, 0}, {1, {"status"}, 0},           {1, {"status", "--json"}, 0},
        {1, {"trace"}, 0},         {2, {"input", "99", "1"}, 2}, {2, {"reset"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed, " + c.args[0]);
        test_support::ProgramOptions run = options(TOVRIK_SIM_TOOL, c.args);
        run.closed = c.closed;
        const test_support::Ended ended = test_support::run_program_to_end(run);
        EXPECT_EQ(ended.status, c.status) << ended.err;
        // Only the wholeness of the file is checked, because the cases include commands such as
        // reset that are meant to change the board.
        EXPECT_TRUE(intact());
    }
}

TEST_F(ClosedDescriptor, TheScriptingToolNeverWritesItsOutputIntoTheBoard)
{
    // The order matters: the first case switches relay 5 on, and the checks after every later case
    // expect it still on, with the inputs untouched.
    struct Case {
        int closed;
        std::vector<std::string> args;
        int status;
    } const cases[] = {
        {0, {"set", "5"}, 0},
        {1, {"read", "--json"}, 0},
        {1, {"log", "--interval", "1", "--count", "3"}, 0},
        {1, {"get", "0", "1"}, 0},
        {2, {"get", "99"}, 2},
        {2, {"relays"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed, " + c.args[0]);
        test_support::ProgramOptions run = options(TOVRIK_IO_SIM, c.args);
        run.closed = c.closed;
        const test_support::Ended ended = test_support::run_program_to_end(run);
        EXPECT_EQ(ended.status, c.status) << ended.err;
        sim::Snapshot board;
        ASSERT_TRUE(intact(&board));
        EXPECT_EQ(board.relay_outputs, RELAY_5);
        EXPECT_EQ(board.inputs, INPUTS_THAT_SPELL_S5);
    }
}

TEST_F(ClosedDescriptor, ALibraryUserWithAStandardDescriptorClosedKeepsTheBoardWhole)
{
    for (const int closed : {0, 1, 2}) {
        SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
        test_support::ProgramOptions run = options(TOVRIK_LIBRARY_USER);
        run.closed = closed;
        const test_support::Ended ended = test_support::run_program_to_end(run);
        EXPECT_EQ(ended.status, 0) << ended.err;
        sim::Snapshot board;
        ASSERT_TRUE(intact(&board));
        EXPECT_EQ(board.relay_outputs, RELAY_5);
        EXPECT_EQ(board.relay_shadow_lo, RELAY_5) << "the relay shadow";
        // With descriptor 1 closed there is no standard output to collect. Otherwise the line must
        // report input 0 as 1, the lowest bit of 0x000D3553, and no bytes read from standard
        // input.
        if (closed != 1) {
            EXPECT_NE(ended.out.find("relay 5 set; input 0 reads 1; 0 bytes of input"),
                      std::string::npos)
                << "nothing of the board read as input";
        }
    }
}

} // namespace
