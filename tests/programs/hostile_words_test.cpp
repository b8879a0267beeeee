// Whatever a user types or a file holds, each program's message about it is
// one line of valid UTF-8 that sends nothing to the terminal and stays short:
// control characters, C1 controls and bytes that are not UTF-8 escaped, a
// huge word cut with its length said.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/launch.h"

namespace
{

// The name labels a failing case, the raw word goes into a command line, path or file, and the
// shown text is searched for in the program's stderr.
struct Word {
    const char *name;
    std::string word;
    std::string shown; // how a message must show it
};

// None of the words holds a NUL or a slash, so each can be passed as one argument and stand as one
// component of a path.
std::vector<Word> hostile_words()
{
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\x9b2J" would read the 2 as part of the number.
    return {
        {"escape", "\x1b[2J", "\\x1b[2J"},
        {"DEL",
         "a\x7f"
         "b",
         "a\\x7fb"},
        {"raw C1 byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"U+009B",
         "a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J"},
        {"not UTF-8", "\xff\xfe\xc3", "\\xff\\xfe\\xc3"},
        {"UTF-8 text", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {"60 KB", std::string(60000, 'm'), std::string(64, 'm') + "... (60000 bytes)"},
        {"131 KB", std::string(131000, '7'), std::string(64, '7') + "... (131000 bytes)"},
    };
}

// One line, every byte of it printable valid UTF-8, no C1 control, short.
::testing::AssertionResult one_safe_line(const std::string &text, std::size_t longest = 600)
{
    // The first line feed must be the last byte. The empty check has to come first: for empty text
    // size() - 1 wraps round to npos, which is also what find returns, and the comparison would
    // pass.
    if (text.empty() || text.find('\n') != text.size() - 1) {
        return ::testing::AssertionFailure() << "not one line: " << text.size() << " bytes";
    }
    if (text.size() > longest) {
        return ::testing::AssertionFailure() << text.size() << " bytes";
    }
    // The loop stops before the closing line feed, which the control byte test would otherwise
    // refuse.
    for (std::size_t at = 0; at + 1 < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            return ::testing::AssertionFailure() << "control byte at " << at << ": " << text;
        }
        // The lead byte gives the length: 0xC3 means 2 bytes, 0xE2 means 3, 0xF0 means 4. Bytes
        // 0x80 to 0xC1 also get 2 here, but the next test refuses them.
        const std::size_t count = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // A sequence must end before the line feed: "\xc3\n" has count 2 and size 2, so it is
        // refused. This also keeps the reads at text[at + i] below inside the string.
        if (byte >= 0x80 && (byte < 0xC2 || byte > 0xF4 || at + count >= text.size())) {
            return ::testing::AssertionFailure() << "not UTF-8 at " << at << ": " << text;
        }
        for (std::size_t i = 1; i < count; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                return ::testing::AssertionFailure() << "not UTF-8 at " << at << ": " << text;
            }
        }
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so they pass the tests above and need
        // one of their own. C2 A0 is the first that is text.
        if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            return ::testing::AssertionFailure() << "C1 control at " << at << ": " << text;
        }
        at += count;
    }
    return ::testing::AssertionSuccess();
}

// "<w>" in a JSON file: control characters and NUL as \u00XX, the rest raw.
std::string json_text(const std::string &word)
{
    std::string out;
    for (const char c : word) {
        // Without the cast, a byte such as 0x9b is negative where char is signed, and would be
        // written as an escape instead of raw.
        if (static_cast<unsigned char>(c) < 0x20) {
            char piece[8];
            std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned char>(c));
            out += piece;
        } else {
            out += c;
        }
    }
    return out;
}

// Each test gets its own temporary directory, with a state file that the tool has already reset,
// so no test sees another's board.
class HostileWords : public ::testing::Test
{
  protected:
    std::filesystem::path dir;
    std::string state;

    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string;
        // afterwards it holds the real path.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovrik-words-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        state = (dir / "board.state").string();
        ASSERT_EQ(run({TOVRIK_SIM_TOOL, "reset"}).status, 0);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // An empty board stands for the fixture's own state file; a test passes a path only when the
    // path itself is what it examines.
    test_support::Ended run(const std::vector<std::string> &argv, const std::string &board = "")
    {
        test_support::ProgramOptions options;
        options.argv = argv;
        options.env = {{"TOVRIK_SIM_STATE", board.empty() ? state : board}};
        return test_support::run_program_to_end(options);
    }
};

TEST_F(HostileWords, EveryProgramShowsThemEscapedOnOneShortLine)
{
    for (const Word &w : hostile_words()) {
        SCOPED_TRACE(w.name);
        const std::string recording = (dir / "bad.jsonl").string();
        // The second line lacks the colon after its key, so the parser has to complain about a
        // line holding the word. The temporary stream closes at the end of the statement, before
        // any program reads the file, and each word overwrites the last one's recording.
        std::ofstream(recording, std::ios::binary)
            << "{\"format\":\"tovrik-log\",\"version\":1}\n{\"" << json_text(w.word) << "\" 1}\n";
        struct Row {
            const char *program;
            std::vector<std::string> argv;
            std::string board;
            int status;
            // Longer than this, the word is refused for its length alone (a
            // recording's line, a path) and not quoted.
            std::size_t quoted_up_to = SIZE_MAX;
        } const rows[] = {
            {"tovrik-sim", {TOVRIK_SIM_TOOL, "input", w.word, "1"}, "", 2},
            {"tovrik-sim", {TOVRIK_SIM_TOOL, "play", "--speed", w.word, recording}, "", 2},
            {"tovrik-sim", {TOVRIK_SIM_TOOL, "play", "--speed", "0", recording}, "", 2, 65536},
            {"tovrik-io", {TOVRIK_IO_SIM, "set", w.word}, "", 2},
            {"tovrik-io", {TOVRIK_IO_SIM, "log", "--interval", w.word}, "", 2},
            {"tovrik-test", {TOVRIK_TEST_SIM}, (dir / w.word / "board").string(), 1, 4096},
        };
        for (const Row &row : rows) {
            // With a single argument 1 % 1 is 0, which picks the program itself; with more, index
            // 1 is the subcommand.
            SCOPED_TRACE(row.argv[1 % row.argv.size()]);
            const test_support::Ended ended = run(row.argv, row.board);
            EXPECT_EQ(ended.status, row.status);
            EXPECT_TRUE(one_safe_line(ended.err));
            // The 60000 byte word is below the recording's 65536 and must be quoted, but not below
            // the path's 4096. The one-line check above holds for every row either way.
            if (w.word.size() < row.quoted_up_to) {
                EXPECT_NE(ended.err.find(w.shown), std::string::npos) << ended.err;
            }
        }
    }
}

TEST_F(HostileWords, ANulInAFieldOfARecordingIsShownAndCutsNothing)
{
    const std::string recording = (dir / "nul.jsonl").string();
    std::ofstream(recording, std::ios::binary)
        << "{\"format\":\"tovrik-log\",\"version\":1}\n{\"ti\\u0000me\" 1}\n";
    const test_support::Ended ended = run({TOVRIK_SIM_TOOL, "play", "--speed", "0", recording});
    EXPECT_EQ(ended.status, 2);
    EXPECT_TRUE(one_safe_line(ended.err));
    // Finding "me" and the closing quote after the escape proves that the message did not end at
    // the NUL.
    EXPECT_NE(ended.err.find("\"ti\\x00me\""), std::string::npos) << ended.err;
}

// The state file's path is the user's own choice: listings show it escaped,
// and JSON stays valid UTF-8 (U+FFFD for each byte that is not UTF-8).
TEST_F(HostileWords, AStatePathOfAnyBytesIsListedEscapedAndGivesValidJson)
{
    // The name mixes a lone 0x9b, a well-formed U+009B, an ESC and a 0xff, so that each kind of
    // escaping shows up in one path.
    const std::string odd = (dir / "a\x9b"
                                   "b\xc2\x9b\x1b\xff.state")
                                .string();
    ASSERT_EQ(run({TOVRIK_SIM_TOOL, "reset"}, odd).status, 0);

    const test_support::Ended status = run({TOVRIK_SIM_TOOL, "status"}, odd);
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("a\\x9bb\\xc2\\x9b\\x1b\\xff.state\n"), std::string::npos)
        << status.out;

    const test_support::Ended json = run({TOVRIK_SIM_TOOL, "status", "--json"}, odd);
    ASSERT_EQ(json.status, 0) << json.err;
    // SIZE_MAX lifts the length limit: only the form of the line matters here.
    EXPECT_TRUE(one_safe_line(json.out, SIZE_MAX));
    EXPECT_NE(json.out.find("a\xef\xbf\xbd"
                            "b\\u009b\\u001b\xef\xbf\xbd.state\""),
              std::string::npos)
        << json.out;

    const test_support::Ended info = run({TOVRIK_IO_SIM, "info"}, odd);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("a\\x9bb\\xc2\\x9b\\x1b\\xff.state"), std::string::npos) << info.out;
    const test_support::Ended info_json = run({TOVRIK_IO_SIM, "info", "--json"}, odd);
    ASSERT_EQ(info_json.status, 0) << info_json.err;
    EXPECT_TRUE(one_safe_line(info_json.out, SIZE_MAX));
}

} // namespace
