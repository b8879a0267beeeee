// The panel's output that cannot be written is a failure, said in one line:
// a full device, a reader gone while SIGPIPE is ignored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/board_facts.h"
#include "sim/board_model.h"
#include "sim/sim_control.h"
#include "support/launch.h"
#include "support/temp_dir.h"

namespace
{

// The board is prepared through the control library before any program starts; the tests then run
// the programs on the same state file with an output that fails.
class FailedOutput : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sim::SimBoard board;
        const sim::SimStatus opened = board.open(state, sim::OpenMode::create);
        ASSERT_TRUE(opened.ok()) << opened.message;
        // Something for the trace to list.
        model_port_out8(board.state(), PORT_INPUT_SELECT, 1);
        model_port_out8(board.state(), PORT_RELAY, SIM_RELAY_LINES_POWER_ON);
    }

    // Only builds the options and starts nothing, so a test can still choose where the output goes
    // or replace argv[0].
    test_support::ProgramOptions tool(std::vector<std::string> args) const
    {
        test_support::ProgramOptions o;
        o.argv = {TOVRIK_SIM_TOOL};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.env = {{"TOVRIK_SIM_STATE", state}};
        return o;
    }

    // Must stay declared before state: members are initialised in the order of declaration, and
    // state takes its path from temp.
    test_support::TempDir temp;
    const std::string state = temp.file();
};

::testing::AssertionResult failed_in_one_line(const test_support::Ended &ended,
                                              const std::string &why,
                                              const std::string &program = "tovrik-sim")
{
    // The whole of stderr is compared, so a second message or a missing line feed fails as well.
    const std::string expected = program + ": cannot write the output: " + why + "\n";
    // The status is checked first and the signal printed with it, which tells a program killed by
    // SIGPIPE from one that ended with the wrong code.
    if (ended.status != 1) {
        return ::testing::AssertionFailure() << "exit " << ended.status << " signal "
                                             << ended.signal << "; stderr: " << ended.err;
    }
    if (ended.err != expected) {
        return ::testing::AssertionFailure() << "stderr: " << ended.err;
    }
    return ::testing::AssertionSuccess();
}

// The empty entry runs the tool without arguments. Within a test the commands run in this order on
// one state file, so a later one meets whatever board the earlier ones left.
const std::vector<std::vector<std::string>> COMMANDS_THAT_PRINT = {
    {},
    {"status"},
    {"status", "--json"},
    {"input", "3", "1"},
    {"inputs", "0xFF"},
    {"analog", "10", "1379"},
    {"temp", "25"},
    {"fault", "none"},
    {"trace"},
    {"trace", "--relays", "-v"},
    {"reset"},
    {"--help"},
};

TEST_F(FailedOutput, AFullDeviceIsReportedAndFails)
{
    for (const auto &args : COMMANDS_THAT_PRINT) {
        // The empty entry has no args[0] to name it by, hence the separate label.
        SCOPED_TRACE(args.empty() ? "no command"
                                  : args[0] + (args.size() > 1 ? " " + args[1] : ""));
        test_support::ProgramOptions run = tool(args);
        // On Linux every write to /dev/full fails with ENOSPC, whose text is the reason expected
        // below.
        run.output_to = "/dev/full";
        EXPECT_TRUE(
            failed_in_one_line(test_support::run_program_to_end(run), "No space left on device"));
    }
}

TEST_F(FailedOutput, AReaderGoneWhileSigpipeIsIgnoredIsReportedAndFails)
{
    // A copy, because the following commands added here belong to this test alone.
    std::vector<std::vector<std::string>> commands = COMMANDS_THAT_PRINT;
    // Would otherwise follow for ever; the backlog gives them something to write.
    commands.push_back({"trace", "--follow", "-n", "5"});
    commands.push_back({"trace", "--follow", "--relays", "-v", "-n", "5"});
    for (const auto &args : commands) {
        SCOPED_TRACE(args.empty() ? "no command"
                                  : args[0] + (args.size() > 1 ? " " + args[1] : ""));
        test_support::ProgramOptions run = tool(args);
        run.output_to_closed_pipe = true;
        // By default SIGPIPE would kill the writer before it could report anything. Ignored, the
        // write fails with EPIPE instead, and the program can print "Broken pipe" and exit 1.
        run.ignore_sigpipe = true;
        EXPECT_TRUE(failed_in_one_line(test_support::run_program_to_end(run), "Broken pipe"));
    }
}

// The scripting tool the same way, also for the log, whose rows go out one
// by one.
const std::vector<std::vector<std::string>> IO_COMMANDS_THAT_PRINT = {
    {"info"},
    {"get", "0", "1"},
    {"inputs"},
    {"relays", "--json"},
    {"analog", "3"},
    {"temp"},
    {"read"},
    {"read", "--json"},
    {"log", "--interval", "1", "--count", "3"},
    {"log", "--interval", "1", "--count", "3", "--format", "jsonl"},
    {"--help"},
    {"--version"},
};

TEST_F(FailedOutput, TheScriptingToolsOutputThatCannotBeWrittenFails)
{
    for (const auto &args : IO_COMMANDS_THAT_PRINT) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        // Each command meets both failures, and the expected reason below follows the same flag.
        for (const bool full : {true, false}) {
            test_support::ProgramOptions run = tool(args);
            // tool() puts the simulator tool first; only the program is swapped, while the
            // arguments and the state file stay.
            run.argv[0] = TOVRIK_IO_SIM;
            if (full) {
                run.output_to = "/dev/full";
            } else {
                run.output_to_closed_pipe = true;
                run.ignore_sigpipe = true;
            }
            EXPECT_TRUE(failed_in_one_line(test_support::run_program_to_end(run),
                                           full ? "No space left on device" : "Broken pipe",
                                           "tovrik-io-sim"));
        }
    }
}

} // namespace
