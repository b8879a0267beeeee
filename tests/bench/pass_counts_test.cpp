// The console's own cost per pass, in counts that hold on any machine: one
// write system call to the terminal per pass and no heap allocation once it
// runs.  Each figure is the difference of two runs of the real program, so
// start-up and exit drop out.
#include "pass_meter/pass_figures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace
{

constexpr long SHORT_RUN = 20;
constexpr long LONG_RUN = 320;

TEST(PassCounts, OnTheTerminalEachPassIsOneWrite)
{
    const PassCounts counts =
        measure_counts(CONSOLE_PROGRAM, "", ConsoleOutput::terminal, SHORT_RUN, LONG_RUN);
    // Every key made exactly one pass, or the per-pass figures mean nothing.
    EXPECT_EQ(counts.draws_seen, LONG_RUN);
    EXPECT_EQ(counts.terminal_writes, 1.0) << "write calls to the terminal per pass";
    EXPECT_EQ(counts.null_writes, 0.0);
    EXPECT_EQ(counts.other_writes, 0.0) << "write calls to files or pipes per pass";
    EXPECT_GT(counts.terminal_bytes, 0.0);
}

// Redirected, standard output goes out in blocks and only the relay digits
// reach the terminal, still gathered into one write a pass.
TEST(PassCounts, IntoDevNullEachPassIsAtMostOneWriteThereAndOneToTheTerminal)
{
    const PassCounts counts =
        measure_counts(CONSOLE_PROGRAM, "", ConsoleOutput::null_device, SHORT_RUN, LONG_RUN);
    EXPECT_EQ(counts.terminal_writes, 1.0) << "write calls to the terminal per pass";
    EXPECT_LE(counts.null_writes, 1.0) << "write calls to /dev/null per pass";
    EXPECT_GT(counts.null_bytes, 0.0);
    EXPECT_EQ(counts.other_writes, 0.0);
}

TEST(PassCounts, NoHeapAllocationOnceRunning)
{
    const std::string counter = ALLOCATION_COUNTER;
    if (counter.empty()) {
        GTEST_SKIP()
            << "allocations are not counted in a sanitizer build (it has its own allocator)";
    }
    for (const ConsoleOutput output : {ConsoleOutput::terminal, ConsoleOutput::null_device}) {
        SCOPED_TRACE(output == ConsoleOutput::terminal ? "stdout to the terminal"
                                                       : "stdout to /dev/null");
        const PassCounts counts =
            measure_counts(CONSOLE_PROGRAM, counter, output, SHORT_RUN, LONG_RUN);
        EXPECT_EQ(counts.allocations_after_start, 0)
            << "over " << LONG_RUN - SHORT_RUN << " passes";
    }
}

// Bad input to the pass meter: one line saying what is wrong, status 2.
TEST(PassMeter, RefusesBadArgumentsWithOneLineAndStatusTwo)
{
    const char *const cases[] = {
        "--passes 12x", "--passes 5", "--repeats 0",
        "--passes",     "--speed 3",  "--console /nonexistent/tovrik-test-sim",
    };
    for (const char *arguments : cases) {
        SCOPED_TRACE(arguments);
        const std::string command =
            std::string(PASS_METER_PROGRAM) + " " + arguments + " 2>&1 >/dev/null";
        FILE *output = popen(command.c_str(), "r");
        ASSERT_NE(output, nullptr);
        std::string text;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, output) != nullptr) {
            text += chunk;
        }
        const int status = pclose(output);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        EXPECT_TRUE(text.starts_with("tovrik-pass-meter: ")) << text;
    }
}

} // namespace
