// The tovrik-sim binary against a state file of each test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tovrik.h>

#include "board/board_facts.h"
#include "sim/sim_control.h"
#include "sim/sim_state.h"
#include "support/run_tool.h"

namespace
{

using test_support::Ended;
using test_support::read_file;
using test_support::run_tool;

// Gives each test a directory and a state file path of its own. The file does not exist until a
// command makes it, so most tests begin with power_on. Commands run as separate processes through
// tool(), and board() then reads the file directly, so a result does not rest on the tool's own
// output.
class ToolCommands : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // uses it.
    std::string state = dir.file("board.state");

    Ended tool(const std::vector<std::string> &args) { return run_tool(state, args); }

    // Opens only a file that is already there, so a command that failed to make one shows up as an
    // error here. The board is opened for this call alone, and the caller gets a snapshot.
    sim::Snapshot board()
    {
        sim::SimBoard b;
        const sim::SimStatus opened = b.open(state, sim::OpenMode::existing);
        EXPECT_TRUE(opened.ok()) << opened.message;
        return b.snapshot();
    }

    void power_on()
    {
        const Ended reset = tool({"reset"});
        // ASSERT leaves only this function; the calling test carries on.
        ASSERT_EQ(reset.status, 0) << reset.err;
    }
};

::testing::AssertionResult one_line_error(const Ended &run, int status, const std::string &piece)
{
    return test_support::one_line_error(run, status, "tovrik-sim", piece);
}

TEST_F(ToolCommands, SetsInputsChannelsAndFaults)
{
    power_on();
    // The commands build on one another. 0xF000000F with input 5 on and inputs 0, 2 and 3 off ends
    // as 0xF0000022; input 1 was on already.
    EXPECT_EQ(tool({"inputs", "0xF000000F"}).status, 0);
    const Ended input = tool({"input", "5", "1"});
    EXPECT_EQ(input.out, "input 5 set to 1\n");
    EXPECT_EQ(tool({"input", "0", "0"}).status, 0);
    EXPECT_EQ(tool({"input", "1", "on"}).out, "input 1 set to 1\n");
    EXPECT_EQ(tool({"input", "2", "HIGH"}).out, "input 2 set to 1\n");
    EXPECT_EQ(tool({"input", "2", "low"}).out, "input 2 set to 0\n");
    EXPECT_EQ(tool({"input", "3", "off"}).out, "input 3 set to 0\n");
    // With no level it reads the input, and changes nothing.
    EXPECT_EQ(tool({"input", "5"}).out, "input 5 is 1\n");
    EXPECT_EQ(tool({"input", "2"}).out, "input 2 is 0\n");
    const Ended analog = tool({"analog", "3", "2.5V"});
    // The answer gives the voltage of the count that was stored, not the one typed: 2.5 V becomes
    // count 2048, which reads as 2.501 V.
    EXPECT_EQ(analog.out, "channel 3 set to count 2048 (2.501 V)\n");
    // A hex count is taken as the raw 16-bit word and a decimal one as a signed number. 0xFFFF
    // therefore shows as -1 in the JSON, and -32768 is stored as 0x8000.
    EXPECT_EQ(tool({"analog", "4", "0xFFFF"}).status, 0);
    EXPECT_EQ(tool({"analog", "0", "-32768"}).status, 0);
    EXPECT_EQ(tool({"fault", "adc-stuck"}).status, 0);

    const sim::Snapshot b = board();
    EXPECT_EQ(b.inputs, 0xF0000022u);
    EXPECT_EQ(b.counts[3], 2048);
    EXPECT_EQ(b.counts[4], 0xFFFF);
    EXPECT_EQ(b.counts[0], 0x8000);
    EXPECT_EQ(b.fault, sim::Fault::adc_stuck);

    const Ended json = tool({"status", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"inputs\":4026531874"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"counts\":[-32768,0,0,2048,-1,"), std::string::npos) << json.out;
    // Without a command the tool does what status does, with --json and, further down, without it.
    EXPECT_EQ(tool({"--json"}).out, json.out);

    const Ended text = tool({});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, tool({"status"}).out);
    EXPECT_NE(text.out.find(" 0    -32768  -40.010"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("fault       adc-stuck"), std::string::npos) << text.out;
}

TEST_F(ToolCommands, TempSetsTheNearestCountAndSaysWhatItShows)
{
    power_on();
    const Ended room = tool({"temp", "25"});
    EXPECT_EQ(room.status, 0) << room.err;
    // The count decides what is shown, so the text gives the temperature worked back from it. 25
    // happens to come out even, while -39.9 below gives count 62, which shows -39.87.
    EXPECT_EQ(room.out, "channel 10 set to count 1379 (1.684 V), which shows 25.00 degC\n");
    EXPECT_EQ(board().counts[THERMISTOR_CHANNEL], 1379);
    for (const char *with_unit : {"25C", "25degC"}) {
        EXPECT_EQ(tool({"temp", with_unit}).out, room.out) << with_unit;
    }
    const Ended cold = tool({"temp", "-39.9"});
    EXPECT_EQ(cold.out, "channel 10 set to count 62 (0.076 V), which shows -39.87 degC\n");
    EXPECT_EQ(board().counts[THERMISTOR_CHANNEL], 62);
}

TEST_F(ToolCommands, ResetPowersUpAFreshBoard)
{
    EXPECT_EQ(tool({"reset"}).status, 0); // creates the missing file
    // These three commands move the board away from its power-on state, so that the second reset
    // has something to clear.
    ASSERT_EQ(tool({"inputs", "ffffffff"}).status, 0);
    ASSERT_EQ(tool({"analog", "10", "1638"}).status, 0);
    ASSERT_EQ(tool({"fault", "no-board"}).status, 0);
    EXPECT_EQ(tool({"reset"}).status, 0);
    const sim::Snapshot b = board();
    EXPECT_EQ(b.inputs, 0u);
    EXPECT_EQ(b.counts[10], 0);
    EXPECT_EQ(b.fault, sim::Fault::none);
    EXPECT_EQ(b.relay_outputs, 0u);
}

// A file a cut left behind is made anew by reset; a file that is no board
// of ours is left alone with the command that works.
TEST_F(ToolCommands, ResetRepairsACutStateFile)
{
    // A board is powered up and changed again for each size, so no round leans on the one before.
    // The inputs are all on before the cut, and reading 0 afterwards shows that nothing old was
    // kept.
    for (const off_t size : {off_t{0}, off_t{2}, off_t{4096}, off_t{sizeof(SimState) + 1}}) {
        SCOPED_TRACE(size);
        power_on();
        ASSERT_EQ(tool({"inputs", "ffffffff"}).status, 0);
        ASSERT_EQ(::truncate(state.c_str(), size), 0);
        const Ended reset = tool({"reset"});
        EXPECT_EQ(reset.status, 0) << reset.err;
        EXPECT_EQ(reset.out, "state file " + state + " was cut to " + std::to_string(size) +
                                 " bytes: made anew\n"
                                 "board and BIOS data area reset to their power-on state\n");
        EXPECT_EQ(board().inputs, 0u);
    }
    // A board of an older layout, with a size of its own, says which it was.
    power_on();
    {
        // The braces end this board's life before the file is cut, so the test holds no open board
        // on a file that changes size.
        sim::SimBoard b;
        ASSERT_TRUE(b.open(state, sim::OpenMode::existing).ok());
        b.state()->version = SIM_STATE_VERSION - 1;
    }
    ASSERT_EQ(::truncate(state.c_str(), 132984), 0);
    const Ended older = tool({"reset"});
    EXPECT_EQ(older.status, 0) << older.err;
    EXPECT_EQ(older.out, "state file " + state + " was of layout version " +
                             std::to_string(SIM_STATE_VERSION - 1) +
                             ": made anew\n"
                             "board and BIOS data area reset to their power-on state\n");
    // Of the wrong size too, but not taken for a cut board: reset must refuse it with status 1 and
    // leave its bytes as they were.
    std::ofstream(state, std::ios::trunc) << "not a board";
    EXPECT_TRUE(one_line_error(tool({"reset"}), 1, "wrong size for this version; remove it"));
    EXPECT_EQ(read_file(state), "not a board");
}

// A program that claimed the board is told it was lost, not ended: the
// operations answer as an empty slot, tovrik_check and tovrik_open give the
// reason, and after tovrik_close and a reset the board is there again.
TEST_F(ToolCommands, ALostBoardIsToldToTheProgramThatClaimedIt)
{
    power_on();
    ::setenv("TOVRIK_SIM_STATE", state.c_str(), 1);
    char why[4096] = "";
    // The driver finds the file through TOVRIK_SIM_STATE. The claim is made inside the test's own
    // process, so the cut below happens under a program that is using the board.
    ASSERT_EQ(tovrik_open(why, sizeof why), 0) << why;
    EXPECT_EQ(tovrik_check(why, sizeof why), 0);
    EXPECT_STREQ(why, "");
    ASSERT_EQ(::truncate(state.c_str(), 0), 0);
    EXPECT_EQ(tovrik_check(why, sizeof why), -1);
    const std::string lost = "simulated board state file " + state + ": cut short while in use";
    // rfind from position 0 matches only at the beginning, so the reason has to come first and
    // more text may follow it.
    EXPECT_EQ(std::string(why).rfind(lost, 0), 0u) << why;
    // With the board lost, the input reads 1 and the channel reads all ones. On a freshly reset
    // board input 0 reads 0, which is how the end of this test tells the two apart.
    EXPECT_EQ(digital_in(0), 1);
    EXPECT_EQ(analog_in(4), 0xFFFF);
    // Opening again does not clear the loss while the old claim is held; it takes the close, a
    // reset and then a new open, in that order.
    EXPECT_EQ(tovrik_open(why, sizeof why), -1);
    EXPECT_EQ(std::string(why).rfind(lost, 0), 0u) << why;

    tovrik_close();
    EXPECT_EQ(tovrik_check(why, sizeof why), -1) << "the loss is kept until the next claim";
    EXPECT_EQ(tool({"reset"}).status, 0);
    ASSERT_EQ(tovrik_open(why, sizeof why), 0) << why;
    EXPECT_EQ(tovrik_check(why, sizeof why), 0);
    EXPECT_EQ(digital_in(0), 0);
    tovrik_close();
    ::unsetenv("TOVRIK_SIM_STATE");
}

// A program holding the board (this test, through the driver): the panel
// still plays the world around it, but does not reset the board under it
// unless told to.
TEST_F(ToolCommands, ResetWhileAProgramHoldsTheBoardNeedsForce)
{
    power_on();
    ::setenv("TOVRIK_SIM_STATE", state.c_str(), 1);
    char why[512] = "";
    ASSERT_EQ(tovrik_open(why, sizeof why), 0) << why;
    // Leaves a relay on, so that the forced reset has something to switch off.
    relay_set(7);

    EXPECT_EQ(tool({"input", "3", "1"}).status, 0);
    EXPECT_EQ(digital_in(3), 1);
    // Read after the input command, which is allowed to change the file. From here to the
    // comparison only the refused reset runs.
    const std::string before = read_file(state);
    // The name in brackets is this test program's own, cut to the 15 characters that Linux keeps
    // of a process name. Renaming the program changes the expected text.
    EXPECT_TRUE(one_line_error(tool({"reset"}), 1,
                               "cannot reset: the simulated board is used by " +
                                   std::to_string(::getpid()) + " (tool_command_te) (state file " +
                                   state + "); end them first, or reset --force"));
    EXPECT_EQ(read_file(state), before) << "the refused reset changed the board";
    EXPECT_TRUE(board().used_by(::getpid()));

    const Ended forced = tool({"reset", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(board().relay_outputs, 0u);
    // The driver must see the relays off as well, without opening the board again.
    EXPECT_EQ(tovrik_relays(), 0u);
    EXPECT_TRUE(board().used_by(::getpid())) << "the program still uses the board";

    tovrik_close();
    EXPECT_EQ(tool({"reset"}).status, 0);
    // The claim ended with tovrik_close, so this reset needs no --force.
    EXPECT_TRUE(board().users.empty()) << "the reset left no user behind";
    sim::SimBoard raw;
    ASSERT_TRUE(raw.open(state, sim::OpenMode::existing).ok());
    // A lock left taken by a finished command would hold up the next program to use the file.
    EXPECT_EQ(raw.state()->sharing.lock, 0u) << "nor the lock taken";
}

TEST_F(ToolCommands, BadInputSaysWhatIsWrongAndChangesNothing)
{
    power_on();
    ASSERT_EQ(tool({"inputs", "0x00000100"}).status, 0);
    ASSERT_EQ(tool({"analog", "10", "1379"}).status, 0);
    // Taken once, after setting values that are not the power-on ones. Each refused command is
    // compared with it byte for byte, so a command that wrote before checking its arguments would
    // be caught, even if it put back zeros.
    const std::string before = read_file(state);

    // The second member is only a piece of the expected error line. Several cases sit just past a
    // limit: input 32, channel 11, the hex count 0x10000, and -40 degC where -39.9 is still taken.
    // Decimal 40000 is refused although it would fit 16 bits, because decimal counts are signed
    // and end at 32767.
    const struct {
        std::vector<std::string> args;
        const char *names;
    } cases[] = {
        {{"frobnicate"},
         "unknown command 'frobnicate'; the commands are status, input, inputs, analog, "
         "temp, watch, trace, fault, reset"},
        {{"--json", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"input", "32", "1"}, "input number 32 is out of range 0..31"},
        {{"input", "3", "2"}, "input level '2' is not 0 or 1, off or on, low or high"},
        {{"input", "abc", "1"}, "input number 'abc' is not a number"},
        {{"input", "32"}, "input number 32 is out of range 0..31"},
        {{"input", "3", ""}, "input level '' is not 0 or 1"},
        {{"input", "3", "1", "1"}, "1"},
        {{"temp", "25F"}, "temperature '25F' is not a number of degC"},
        {{"trace", "-n", "x"}, "line count 'x' is not a whole number 0 or more"},
        {{"trace", "-n", "-1"}, "line count '-1'"},
        {{"trace", "-v"}, "-v goes only with --relays"},
        {{"inputs", "0x123456789"}, "inputs '0x123456789'"},
        {{"analog", "11", "5"}, "channel 11 is out of range 0..10"},
        {{"analog", "3", "40000"}, "count 40000 does not fit"},
        {{"analog", "3", "0x10000"}, "count '0x10000' does not fit"},
        {{"analog", "3", "abc"}, "'abc' is not a count or a voltage"},
        {{"analog", "3", "50V"}, "voltage '50V' does not fit -40.010V..40.009V (a count"},
        {{"temp", "abc"}, "temperature 'abc'"},
        {{"temp", "-40"}, "outside the range the conversion covers"},
        {{"temp", "125.1"}, "outside the range the conversion covers"},
        {{"fault", "smoke"}, "fault 'smoke' is not one of none, no-board, adc-stuck"},
        {{"status", "extra"}, "extra"},
        {{"--bogus"}, "--bogus"},
        {{"--json", "input", "3", "1"}, "--json goes only with status"},
        {{"input", "", "1"}, "input number '' is not a number"},
        {{"input", "99999999999999999999", "1"}, "'99999999999999999999' is out of range 0..31"},
        {{"inputs", "-0x1"}, "inputs '-0x1'"},
        {{"analog", "3", "-0x1"}, "'-0x1' is not a count or a voltage"},
        {{"analog", "3", "2.5"}, "'2.5' is not a count or a voltage"},
        {{"analog", "3", ""}, "'' is not a count or a voltage"},
        {{"analog", "3", "99999999999999999999"}, "does not fit"},
        {{"temp", ""}, "temperature ''"},
        // What was typed is quoted with its control characters escaped.
        {{"input", "1\n", "1"}, "input number '1\\n' is not a number"},
        {{"fault", "\x1b[2Jsmoke"}, "fault '\\x1b[2Jsmoke' is not one of"},
        {{"temp", "2\r5"}, "temperature '2\\r5'"},
        {{"bo\x1bgus"}, "bo\\x1bgus"},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        // Status 2 is for a command line that cannot be carried out, while trouble with the state
        // file gives 1. The error must stay on one line even when the argument holds a newline,
        // which is why control characters are expected in escaped form.
        EXPECT_TRUE(one_line_error(tool(c.args), 2, c.names));
        EXPECT_EQ(read_file(state), before);
    }
}

// Every line of a help text fits an 80-column terminal.
::testing::AssertionResult fits_80_columns(const std::string &text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Counts bytes, which equals columns as long as the help is plain ASCII.
        if (line.size() > 80) {
            return ::testing::AssertionFailure() << line.size() << " columns: " << line;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ToolCommands, HelpOnTheToolAndEveryCommand)
{
    const Ended top = tool({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(fits_80_columns(top.out));
    for (const char *piece : {"status", "input", "inputs", "analog", "temp", "watch", "trace",
                              "fault", "reset", "play", "TOVRIK_SIM_STATE", "Exit status: 0"}) {
        EXPECT_NE(top.out.find(piece), std::string::npos) << piece;
    }
    // Every command the tool names for an unknown one, so that a new command
    // is held to the same.
    const std::string refusal = tool({"no-such-command"}).err;
    const std::string lead = "; the commands are ";
    const std::size_t list = refusal.find(lead);
    ASSERT_NE(list, std::string::npos) << refusal;
    std::vector<std::string> commands;
    // Takes the names from the error line itself: the text between the lead and the final newline
    // is split at commas, and std::ws drops the space after each comma.
    const std::size_t from = list + lead.size();
    std::istringstream names(refusal.substr(from, refusal.rfind('\n') - from));
    for (std::string name; std::getline(names >> std::ws, name, ',');) {
        commands.push_back(name);
    }
    // A list that was misread as empty would let the loop below pass without trying a single
    // command.
    EXPECT_GE(commands.size(), 10u) << refusal;
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        const Ended help = tool({command, "--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        // The help has to show the command as it is typed, after the name of the tool.
        EXPECT_NE(help.out.find(std::string("tovrik-sim ") + command), std::string::npos)
            << help.out;
        EXPECT_NE(help.out.find("Exit status"), std::string::npos);
        EXPECT_TRUE(fits_80_columns(help.out));
    }
}

TEST_F(ToolCommands, VersionNamesThePackageAndTheDriver)
{
    const Ended version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    // Compared in full, so a new package or driver version has to be entered here too.
    EXPECT_EQ(version.out, "tovrik-sim 1.2.0 (driver version 1.2)\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(ToolCommands, StateFileProblemsAreReportedNotCrashedOn)
{
    // Missing: every command starts a fresh board there, as the console and
    // tovrik-io do, and acts on it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> fresh = {
        {{}, "used by     nobody"},
        {{"input", "1"}, "input 1 is 0"},
        {{"input", "1", "1"}, "input 1 set to 1"},
        {{"analog", "2", "5"}, "channel 2 set to count 5"},
        {{"temp", "25"}, "shows 25.00 degC"},
        {{"trace"}, ""},
        {{"fault", "none"}, ""},
    };
    for (const auto &[args, shown] : fresh) {
        // The file is removed before each command, so that each one in the list has to make the
        // board itself and not find the one left by its neighbour.
        std::remove(state.c_str());
        const Ended run = tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        // The word struct is needed, because stat is also the name of a function.
        struct stat made {
        };
        ASSERT_EQ(::stat(state.c_str(), &made), 0);
        // The mask leaves the permission bits: read and write for the owner and nothing for
        // others.
        EXPECT_EQ(made.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(board().inputs, 0u); // the last run made the file anew

    // Too short.
    std::ofstream(state, std::ios::binary) << "TSIM";
    // A file that exists but is too short is not replaced by an ordinary command, unlike a missing
    // one. Only reset makes a cut file anew.
    EXPECT_TRUE(one_line_error(tool({"input", "1", "1"}), 1, state));
    EXPECT_EQ(read_file(state), "TSIM");

    // Another version: the same layout with the version field changed.
    std::remove(state.c_str());
    power_on();
    {
        sim::SimBoard b;
        ASSERT_TRUE(b.open(state, sim::OpenMode::existing).ok());
        // One version up, with the file's size unchanged. Reset refuses this one, whereas the
        // older layout in ResetRepairsACutStateFile, one version down and with another size, is
        // made anew.
        b.state()->version = SIM_STATE_VERSION + 1;
    }
    const std::string other_version = read_file(state);
    EXPECT_TRUE(one_line_error(tool({"inputs", "1"}), 1, state));
    EXPECT_TRUE(one_line_error(tool({"reset"}), 1, state));
    EXPECT_EQ(read_file(state), other_version);
}

TEST_F(ToolCommands, StateFileOfAnotherUserIsRefused)
{
    power_on();
    // Root hands the file to some other number and anyone else tries to hand it to root. Giving
    // files away usually needs privilege, so in an ordinary run the test is skipped. The group of
    // -1 leaves the group as it is.
    const uid_t other = getuid() == 0 ? 4242 : 0;
    if (chown(state.c_str(), other, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "cannot give the state file to another user here";
    }
    const std::string before = read_file(state);
    EXPECT_TRUE(one_line_error(tool({"input", "1", "1"}), 1, state));
    // Reading the status is refused as well as changing an input, and neither may alter the file.
    EXPECT_TRUE(one_line_error(tool({}), 1, state));
    EXPECT_EQ(read_file(state), before);
}

} // namespace
