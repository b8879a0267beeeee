// tovrik-sim play: recordings written here, played into a board of the
// test's own without waiting (--speed 0), and the recordings it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/recording_text.h"
#include "support/run_tool.h"

namespace
{

using test_support::csv_recording;
using test_support::Ended;
using test_support::jsonl_recording;
using test_support::read_file;
using test_support::RecordedRow;
using test_support::time_after;

// Every test runs the real tool as a child run against a board state file in its own temporary
// directory, so tests can't see each other's board. What a run did is judged from its exit status,
// its two output texts and the state file, read either as a snapshot or as raw bytes.
class ToolPlay : public ::testing::Test
{
  protected:
    test_support::TempDir dir;
    // Built from dir by a default initializer, so dir has to stay declared before it.
    std::string state = dir.file("board.state");

    // A failed reset is fatal here, and gtest then skips the test body, which would have no board
    // to play into.
    void SetUp() override { ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0); }

    // Ties every run to the fixture's state file; a test that wants another board calls run_tool
    // itself.
    Ended tool(const std::vector<std::string> &args) { return test_support::run_tool(state, args); }

    // Binary mode keeps CR LF pairs and NUL bytes exactly as given. The temporary stream closes at
    // the end of its statement, so the text is on disk before the path is returned. A second call
    // with the same name replaces the file.
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Opens the state file afresh on each call, so it shows what the last finished run left. The
    // open is checked with EXPECT because ASSERT can't be used in a function that returns a value.
    sim::Snapshot board()
    {
        sim::SimBoard b;
        const sim::SimStatus opened = b.open(state, sim::OpenMode::existing);
        EXPECT_TRUE(opened.ok()) << opened.message;
        return b.snapshot();
    }
};

// Three rows: every input word and channel changes, the relays twice.
const std::vector<RecordedRow> THREE = {
    {time_after(0), 0x00000001, 0x00000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {time_after(100), 0x8000FFFF, 0x01000, {2048, -1, -32768, 32767, 819, 0, 0, 0, 0, 0, 1379}},
    {time_after(250), 0xA5A5A5A5, 0x00001, {-2, 100, 200, 300, 400, 500, 600, 700, 800, 900, 62}},
};

// Compares the board with one recorded row, except for the relays: those must be off even where
// the row has some on, as the last two rows of THREE do.
void expect_board_is(const sim::Snapshot &b, const RecordedRow &row)
{
    EXPECT_EQ(b.inputs, row.inputs);
    for (std::size_t ch = 0; ch < row.counts.size(); ++ch) {
        // The board holds raw 16-bit words while a row may hold signed counts: -1 is expected as
        // 65535 and -32768 as 32768.
        EXPECT_EQ(b.counts[ch], static_cast<std::uint16_t>(row.counts[ch])) << "channel " << ch;
    }
    EXPECT_EQ(b.relay_outputs, 0u); // relays are never played
}

TEST_F(ToolPlay, SpeedZeroPlaysEveryRowOfEitherFormat)
{
    for (const bool csv : {true, false}) {
        SCOPED_TRACE(csv ? "csv" : "jsonl");
        // Starts the second format from a reset board, so that it can't pass on the values the
        // first one left there.
        ASSERT_EQ(tool({"reset"}).status, 0);
        const std::string file = csv ? write("bench.csv", csv_recording(THREE))
                                     : write("bench.jsonl", jsonl_recording(THREE));
        const Ended run = tool({"play", "--speed", "0", file});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, ""); // progress only on a terminal
        // The switch count goes by rows, not by single relays. The relay word runs 0x00000,
        // 0x01000, 0x00001: two changes, though the second one turns relay 12 off and relay 0 on.
        EXPECT_EQ(run.out,
                  "played 3 rows of " + file + "\nthe recorded bench switched relays 2 times\n");
        expect_board_is(board(), THREE.back());
    }

    // CR LF line ends, a last line without its end, and a range.
    std::string crlf;
    for (const char c : csv_recording(THREE)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // Cuts the final CR LF, so the last row ends at the end of the file.
    crlf.erase(crlf.size() - 2);
    const std::string file = write("crlf.csv", crlf);
    // The rows lie at 0, 0.1 and 0.25 s. Only the second is inside 0.05 to 0.2, yet two are
    // played: the row before --from counts too, and so does the relay change between them.
    const Ended ranged = tool({"play", "--speed", "0", "--from", "0.05", "--to", "0.2", file});
    EXPECT_EQ(ranged.status, 0) << ranged.err;
    EXPECT_EQ(ranged.out,
              "played 2 rows of " + file + "\nthe recorded bench switched relays 1 times\n");
    expect_board_is(board(), THREE[1]);
    // Ends before the second row, leaving one row. With no relay change the second output line is
    // left out altogether, and "row" is singular.
    const Ended still = tool({"play", "--speed", "0", "--to", "0.05", file});
    EXPECT_EQ(still.out, "played 1 row of " + file + "\n") << "its relays never changed";
    // The whole file again: reaching the third row shows that the line without an end is read as
    // well.
    EXPECT_EQ(tool({"play", "--speed", "0", file}).status, 0);
    expect_board_is(board(), THREE[2]);
}

TEST_F(ToolPlay, ABadRecordingIsRefusedByLineBeforeAnyRowIsPlayed)
{
    // The raw bytes of the state file; each refused run must leave them identical, so even one
    // played row would show.
    const std::string before = read_file(state);
    const std::string good = csv_recording(THREE);
    // Changes the first match only. The check on the match catches a case whose pattern no longer
    // occurs in the recording text, which would otherwise not be the broken file its name
    // promises.
    const auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // A long good recording whose very last line is bad: nothing of it is played.
    std::vector<RecordedRow> long_rows;
    for (int n = 0; n < 5000; ++n) {
        long_rows.push_back({time_after(n * 10), static_cast<std::uint32_t>(n), 0, {n}});
    }
    std::string long_bad = csv_recording(long_rows);
    long_bad += "2026-12-22T22:00:00.000+01:00,0x00000001\n";

    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> extra_args;
        std::string message; // after "tovrik-sim: FILE: "
    };
    const Case cases[] = {
        {"empty", "", {}, "line 1: the file is empty, not a recording"},
        {"not a recording",
         "hello\nworld\n",
         {},
         "line 1: not a recording: the first line is neither a tovrik-log CSV header nor a "
         "tovrik-log JSONL header"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             std::string(70000, 'x'),
         {},
         "line 1: not a recording (no line end in its first 64 KiB)"},
        {"CSV of another version",
         replaced(good, "tovrik-log 1", "tovrik-log 2"),
         {},
         "line 1: a tovrik-log version 2 recording; this tovrik-sim plays version 1"},
        {"JSONL of another version",
         "{\"format\":\"tovrik-log\",\"version\":2}\n",
         {},
         "line 1: a tovrik-log version 2 recording; this tovrik-sim plays version 1"},
        {"no samples", recording::csv_header(), {}, "line 2: the recording holds no samples"},
        {"a column short",
         replaced(good, ",0x01000,", ","),
         {},
         "line 4: 25 columns where a row has 26"},
        {"a column more",
         replaced(good, ",0x01000,", ",0x01000,0,"),
         {},
         "line 4: 27 columns where a row has 26"},
        {"count above 65535",
         replaced(good, ",-32768,", ",65536,"),
         {},
         "line 4: count2 '65536' is outside -32768..65535"},
        {"count below -32768",
         replaced(good, ",-32768,", ",-32769,"),
         {},
         "line 4: count2 '-32769' is outside -32768..65535"},
        {"time goes back",
         replaced(good, time_after(250), time_after(99)),
         {},
         "line 5: the time goes back 0.001 s before the time of line 4"},
        {"JSONL counts short",
         replaced(jsonl_recording(THREE), "[2048,-1,", "[-1,"),
         {},
         "line 3: counts has 10 entries where a sample has an array of 11"},
        {"JSONL count outside",
         replaced(jsonl_recording(THREE), "[2048,", "[99999,"),
         {},
         "line 3: count0 '99999' is outside -32768..65535"},
        {"last of 5000 lines bad", long_bad, {}, "line 5003: 2 columns where a row has 26"},
        {"--from past the end",
         good,
         {"--from", "1"},
         "--from is past the recording's last row, 0.250 s after its first"},
        {"--to before --from", good, {"--from", "0.2", "--to", "0.1"}, "--to comes before --from"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("bad.rec", c.text);
        std::vector<std::string> args = {"play", "--speed", "0"};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        args.push_back(file);
        const Ended run = tool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The whole text is compared, so nothing but this one message may be printed.
        EXPECT_EQ(run.err, "tovrik-sim: " + file + ": " + c.message + "\n");
        EXPECT_EQ(read_file(state), before);
    }
}

TEST_F(ToolPlay, BadArgumentsAndFilesThatAreNoRecordings)
{
    const std::string before = read_file(state);
    // A valid recording, so that in the cases using it only the option can be the reason for the
    // refusal.
    const std::string good = write("good.csv", csv_recording(THREE));
    mkdir(dir.file("folder").c_str(), 0700);
    // Here message is just a part of the expected text, unlike the full messages of the test
    // above. Most cases do without --speed 0, which costs no time as they are refused before
    // playing starts.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"play", "--speed", "-1", good}, "--speed '-1' is not a number 0 or above"},
        {{"play", "--speed", "fast", good}, "--speed 'fast' is not a number 0 or above"},
        {{"play", "--speed", "inf", good}, "--speed 'inf' is not a number 0 or above"},
        {{"play", "--from", "1:75", good},
         "--from: time '1:75' is neither a time into the recording"},
        {{"play", "--to", "2026-12-22T21:30:00", good},
         "--to: time '2026-12-22T21:30:00' is not an ISO-8601 time"},
        {{"play", dir.file("missing.csv")},
         dir.file("missing.csv") + ": cannot be read (No such file or directory)"},
        {{"play", dir.file("folder")}, dir.file("folder") + ": not a regular file"},
        {{"play", "/dev/null"}, "/dev/null: not a regular file"},
        {{"play"}, "FILE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        const Ended run = tool(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first line end is also the last character: the error is a single line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(read_file(state), before);
    }

    // A good recording and no board yet: played onto a fresh one, as the
    // console would start it.
    const std::string no_board = dir.file("none.state");
    // Calls run_tool directly, since tool() would use the board that SetUp has already made.
    const Ended run = test_support::run_tool(no_board, {"play", "--speed", "0", good});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::ifstream(no_board).good());

    // Help is a success: status 0 and text on standard output, where a refusal has status 2 and
    // writes to standard error.
    const Ended help = tool({"play", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *piece : {"--speed", "--loop", "--from", "--to", "FILE"}) {
        EXPECT_NE(help.out.find(piece), std::string::npos) << piece;
    }
}

} // namespace
