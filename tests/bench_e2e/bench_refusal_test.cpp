// A bench file with a mistake is refused by both programs with the file's
// line, exit 2, and the board left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "sim/sim_control.h"
#include "support/run_tool.h"

namespace
{

using test_support::one_line_error;
using test_support::run_program;
using test_support::TempDir;

// One broken bench file. The text is written out as it stands. The piece begins with the bare file
// name, because the directory is known only at run time and the test puts it in front.
struct Mistake {
    const char *kind;
    const char *text;
    const char *piece; // what the one line says, after the program's name
};

const Mistake MISTAKES[] = {
    {"unknown line",
     "[relays]\nuut_power = 5\n[simulate.inputs]\nuut_ready = { follows = \"uut_power\" }\n",
     "bad.toml:4: 'uut_ready' names no input of the bench"},
    {"number out of range", "[inputs]\nuut_ready = 32\n",
     "bad.toml:2: input 32 is out of range 0..31"},
    {"two names for one line", "[relays]\nuut_power = 5\nmains = 5\n",
     "bad.toml:3: relay 5 already has the name 'uut_power' (line 2)"},
    {"one name for two lines", "[relays]\nuut = 5\n[channels]\nuut = 4\n",
     "bad.toml:4: name 'uut' already names relay 5 (line 2)"},
    {"bad unit", "[channels]\nvsupply = { channel = 4, max = \"2.6 volts\" }\n",
     "bad.toml:2: channel 'vsupply' max '2.6 volts' has unit 'volts': needs V or mV"},
    {"bad delay",
     "[relays]\np = 5\n[inputs]\nr = 3\n[simulate.inputs]\nr = { follows = \"p\", delay = \"-1 "
     "ms\" }\n",
     "bad.toml:6: input 'r' delay '-1 ms' is out of range 0..60000 ms"},
};

// Each test starts from a board file of its own, brought to a state that a refused command would
// visibly change, and ends by comparing the board with the snapshot taken at the end of SetUp.
class BenchRefusal : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(board_.open(dir_.file("board.state"), sim::OpenMode::create).ok());
        board_.set_inputs(0x00F0F00Fu);
        ASSERT_TRUE(board_.set_count(4, 1234).ok());
        // The same program on the same board file must succeed without a bench. Relay 7 is also
        // what the refused `clear 7` aims at, so a clear that went ahead would show in
        // relay_outputs.
        ASSERT_EQ(run_program(TOVRIK_IO_SIM, state(), {"set", "7"}).status, 0);
        // Taken last: a change made to the board after this line would count as damage done by a
        // refused command.
        before_ = board_.snapshot();
    }

    std::string state() const { return dir_.file("board.state"); }

    // Inputs, counts and relays are compared with the snapshot, while the list of users and the
    // marker file must simply be empty and absent. The argument only labels a failure.
    void expect_untouched(const char *after)
    {
        const sim::Snapshot now = board_.snapshot();
        EXPECT_EQ(now.inputs, before_.inputs) << after;
        EXPECT_EQ(now.counts, before_.counts) << after;
        EXPECT_EQ(now.relay_outputs, before_.relay_outputs) << after;
        EXPECT_TRUE(now.users.empty()) << after << ": no program took the board";
        // Directly after opening, good() tells only whether the file could be opened, so even an
        // empty marker file fails the check.
        std::ifstream marker(state() + ".bench");
        EXPECT_FALSE(marker.good()) << after << ": no bench was started";
    }

    // Members are destroyed in reverse order, so board_, whose file lies in this directory, goes
    // before dir_ does.
    TempDir dir_;
    sim::SimBoard board_;
    sim::Snapshot before_;
};

TEST_F(BenchRefusal, EveryKindOfMistakeIsRefusedWithItsLineAndNothingTouched)
{
    const std::string file = dir_.file("bad.toml");
    for (const Mistake &mistake : MISTAKES) {
        SCOPED_TRACE(mistake.kind);
        // The unnamed stream is closed at the end of the statement, so the whole text is in the
        // file before a program reads it. The same path serves every case, hence the truncation.
        std::ofstream(file, std::ios::trunc) << mistake.text;
        // The file's name as given, so that the message names it as typed.
        const std::string piece = dir_.path() + "/" + mistake.piece;
        EXPECT_TRUE(
            one_line_error(run_program(TOVRIK_IO_SIM, state(), {"--bench", file, "clear", "7"}), 2,
                           "tovrik-io-sim", piece));
        // Here --bench stands after the command word, above it stood before: both places must lead
        // to the same refusal. Relay 5 was not set in SetUp, so a set that went ahead would show.
        EXPECT_TRUE(
            one_line_error(run_program(TOVRIK_IO_SIM, state(), {"set", "--bench", file, "5"}), 2,
                           "tovrik-io-sim", piece));
        EXPECT_TRUE(one_line_error(run_program(TOVRIK_SIM_TOOL, state(), {"bench", file}), 2,
                                   "tovrik-sim", piece));
        // Checked inside the loop so that the first failure names the mistake that caused it. The
        // snapshot is not renewed, so later rounds would fail as well.
        expect_untouched(mistake.kind);
    }
}

TEST_F(BenchRefusal, MissingFileAndFileWithoutSimulationAreRefused)
{
    const std::string missing = dir_.file("none.toml");
    EXPECT_TRUE(one_line_error(run_program(TOVRIK_IO_SIM, state(), {"--bench", missing, "relays"}),
                               2, "tovrik-io-sim",
                               "bench file '" + missing + "': No such file or directory"));
    // A sound file that holds one relay name and nothing else. Whether it is refused depends on
    // what the command needs from it: a simulate part for `bench`, channel limits for `check`, the
    // name uut_load for `set`.
    const std::string names_only = dir_.file("names.toml");
    std::ofstream(names_only) << "[relays]\nuut_power = 5\n";
    EXPECT_TRUE(one_line_error(run_program(TOVRIK_SIM_TOOL, state(), {"bench", names_only}), 2,
                               "tovrik-sim", "no simulate part"));
    EXPECT_TRUE(
        one_line_error(run_program(TOVRIK_IO_SIM, state(), {"--bench", names_only, "check"}), 2,
                       "tovrik-io-sim", "gives no channel limits"));
    EXPECT_TRUE(one_line_error(
        run_program(TOVRIK_IO_SIM, state(), {"--bench", names_only, "set", "uut_load"}), 2,
        "tovrik-io-sim",
        "relay 'uut_load' is not a number 0..19 or a relay's name in " + names_only));
    expect_untouched("after the refusals");
}

// Files that once crashed or hung every reader, each refused with one line
// by both programs: relay expressions and keys nested 50,000 deep (a stack
// that would overflow), a device that never ends, a FIFO that never opens,
// a directory, a file far larger than any bench (sparse: nothing is
// written).  The default ./bench.toml is read as --bench is.
TEST_F(BenchRefusal, NoFileCrashesOrHangsAReader)
{
    // 50,000 brackets on each side and the one letter make the 100,001 bytes that the expected
    // message reports; the message quotes only the first 64 of them.
    const std::string deep = std::string(50000, '(') + "p" + std::string(50000, ')');
    const std::string expression = dir_.file("expression.toml");
    std::ofstream(expression) << "[relays]\np = 1\n[inputs]\nr = 2\n[simulate.inputs]\n"
                              << "r = { follows = \"" << deep << "\" }\n";
    const std::string key = dir_.file("key.toml");
    // In TOML each part of a dotted key but the last opens a table, so these 50,001 parts nest
    // 50,000 tables without a single bracket.
    std::string parts = "a";
    for (int part = 0; part < 50000; ++part) {
        parts += ".a";
    }
    std::ofstream(key) << parts << " = 1\n";
    const std::string fifo = dir_.file("fifo.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_.file("folder.toml");
    std::filesystem::create_directory(folder);
    const std::string big = dir_.file("big.toml");
    std::ofstream(big) << "[relays]\n";
    std::filesystem::resize_file(big, 100u << 20);

    const struct {
        std::string path;
        std::string piece;
    } files[] = {
        {expression, expression + ":6: input 'r' follows: relay expression '" +
                         std::string(64, '(') + "... (100001 bytes)': nested more than 32 deep"},
        {key, key + ":1: tables and arrays nested more than 16 deep"},
        {"/dev/zero", "bench file '/dev/zero': a character device, not a regular file"},
        {fifo, "bench file '" + fifo + "': a FIFO, not a regular file"},
        {folder, "bench file '" + folder + "': a directory, not a regular file"},
        {big, "bench file '" + big + "' is larger than 256 KiB, the most a bench file may hold"},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(
            one_line_error(run_program(TOVRIK_IO_SIM, state(), {"--bench", file.path, "set", "3"}),
                           2, "tovrik-io-sim", file.piece));
        EXPECT_TRUE(one_line_error(run_program(TOVRIK_SIM_TOOL, state(), {"bench", file.path}), 2,
                                   "tovrik-sim", file.piece));
    }
    expect_untouched("after the refusals");
    // A ./bench.toml found by default that is a folder is only warned of:
    // the command goes on by number, so `clear all` always works.
    const std::string here = dir_.file("here");
    std::filesystem::create_directories(here + "/bench.toml");
    // A shell is needed because the default file is looked for in the working directory. With exec
    // the program takes the shell's place, so the status checked is its own. This command is meant
    // to go ahead, so it has to follow expect_untouched.
    const auto cleared =
        run_program("/bin/sh", state(),
                    {"-c", "cd " + here + " && exec " + std::string(TOVRIK_IO_SIM) + " clear all"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_NE(cleared.err.find("bench file 'bench.toml': a directory, not a regular file"),
              std::string::npos)
        << cleared.err;
}

} // namespace
