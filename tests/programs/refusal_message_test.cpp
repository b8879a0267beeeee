// The console's refusal is one whole line, however long or strange the path
// of the board it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "support/launch.h"

namespace
{

TEST(ConsoleRefusal, NamesTheWholePathOfTheBoardOnOneLine)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovrik-refusal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path top = pattern;
    // A FIFO where the state file should be: refused, with advice that comes
    // after the path.  Nearly the longest path there is, and one with a line
    // feed and an escape in it.
    std::filesystem::path deep = top;
    while (deep.string().size() < 3900) {
        deep /= std::string(200, 'd');
    }
    std::filesystem::create_directories(deep);
    deep /= "board";
    const std::filesystem::path odd = top / "line\nfeed \x1b[2J";
    for (const std::filesystem::path &board : {deep, odd}) {
        ASSERT_EQ(mkfifo(board.c_str(), 0600), 0) << board;
        test_support::ProgramOptions run;
        run.argv = {TOVRIK_TEST_SIM};
        run.env = {{"TOVRIK_SIM_STATE", board.string()}};
        const test_support::Ended ended = test_support::run_program_to_end(run);
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.out, "") << "the screen is left alone";
        EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << ended.err;
        EXPECT_NE(
            ended.err.find("not a regular file; set TOVRIK_SIM_STATE to a file of your own\n"),
            std::string::npos)
            << ended.err.size() << " bytes: " << ended.err;
    }
    const test_support::Ended ended = [&] {
        test_support::ProgramOptions run;
        run.argv = {TOVRIK_TEST_SIM};
        run.env = {{"TOVRIK_SIM_STATE", deep.string()}};
        return test_support::run_program_to_end(run);
    }();
    EXPECT_NE(ended.err.find(deep.string()), std::string::npos) << "the path whole";
    {
        test_support::ProgramOptions run;
        run.argv = {TOVRIK_TEST_SIM};
        run.env = {{"TOVRIK_SIM_STATE", odd.string()}};
        EXPECT_NE(test_support::run_program_to_end(run).err.find(
                      "/line\\nfeed \\x1b[2J: not a regular file"),
                  std::string::npos);
    }
    std::error_code ignored;
    std::filesystem::remove_all(top, ignored);
}

} // namespace
