// tovrik-io log --output on a terminal: the progress line it rewrites stays
// on one line however narrow the window, and gives way to the summary when
// Ctrl-C ends the log.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_screen.h"
#include "support/run_tool.h"

namespace
{

using test_support::PtyScreen;

TEST(LogOnATerminal, ProgressInANarrowWindowStaysOnOneLineThenGivesWayToTheSummary)
{
    test_support::TempDir dir;
    const std::string state = dir.file("board.state");
    ASSERT_EQ(test_support::run_tool(state, {"reset"}).status, 0);
    const std::string file = dir.file("bench.csv");
    // "tovrik-io-sim: 12 rows, 0.1 s, 1.2 KiB" is wider than 30 columns.
    test_support::Options narrow = test_support::on_simulated_board(
        {TOVRIK_IO_SIM, "log", "--interval", "10", "--output", file}, state);
    narrow.cols = 30;
    PtyScreen logger(narrow);
    const auto rows_shown = [&] { return logger.line(1).find(" rows, ") != std::string::npos; };
    ASSERT_TRUE(logger.wait_until(rows_shown)) << logger.dump();
    // Rewritten in place at least once.
    const std::string first = logger.line(1);
    ASSERT_TRUE(logger.wait_until([&] { return rows_shown() && logger.line(1) != first; }))
        << logger.dump();
    EXPECT_EQ(logger.line(1).size(), 27u) << logger.dump();
    EXPECT_EQ(logger.line(2), "") << logger.dump();
    logger.send("\x03");
    const auto end = logger.wait_exit();
    ASSERT_TRUE(end) << logger.dump();
    EXPECT_EQ(test_support::describe(*end), "exit 0");
    std::string said;
    for (int row = 1; row <= 6; ++row) {
        said += logger.line(row);
    }
    EXPECT_TRUE(said.starts_with("tovrik-io-sim: ")) << logger.dump();
    EXPECT_NE(said.find("rows written to"), std::string::npos) << logger.dump();
    EXPECT_EQ(said.find(" rows, "), std::string::npos) << "the progress line is left behind\n"
                                                       << logger.dump();
}

} // namespace
