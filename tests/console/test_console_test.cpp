#include "test_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "console/case_name.h"
#include "console/console_fake.h"
#include "console/relay_transfers.h"
#include "driver/platform/fake/recording_fake.h"

namespace
{

using console_fake::IDLE;

const std::string HEADER = "\x1b[2J\x1b[H"
                           "Tovrik Test Program\n"
                           "Driver version is 1.2\n\n"
                           "Enter Sxx<enter> or Cxx<enter> to set or clear relays (xx=0-19)\n\n"
                           "             Inputs                      Outputs\n"
                           "3322222222221111111111            1111111111\n"
                           "10987654321098765432109876543210  98765432109876543210\n"
                           "--------------------------------  --------------------\n";
const std::string BLOCK_END = "\x1b[80D\x1b[14A";
const std::string QUIT = "\x1b[18B";

std::size_t occurrences(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class TestConsole : public testing::Test
{
  protected:
    void SetUp() override
    {
        fake::reset();
        console_fake::reset();
        fake::script(PORT_ADC, {0}); // converter ready: io_init's wait ends at once
    }

    int run(std::vector<int> keys)
    {
        console_fake::keys(std::move(keys));
        return run_test_console();
    }
};

TEST_F(TestConsole, HeaderThenBoardInitThenVersion)
{
    EXPECT_EQ(run({'q'}), 0);
    EXPECT_EQ(console_fake::standard_output(), HEADER + QUIT);

    // io_init runs between the banner and the version line.
    const std::vector<console_fake::Write> &w = console_fake::writes();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[1].text, "Tovrik Test Program\n");
    EXPECT_EQ(w[1].accesses, 0u);
    EXPECT_EQ(w[2].text, "Driver version is 1.2\n\n");
    ASSERT_GT(w[2].accesses, 0u);
    EXPECT_EQ(fake::accesses().front().where, PORT_CONTROL);
}

struct QuitCase {
    const char *what;
    std::vector<int> keys;
    std::size_t passes; // status blocks drawn before the program ends
};

class TestConsoleQuits : public TestConsole, public testing::WithParamInterface<QuitCase>
{
};

const QuitCase QUIT_CASES[] = {
    {"q waiting at start: no block drawn", {'q'}, 0},
    {"Q waiting at start: no block drawn", {'Q'}, 0},
    {"q after two idle passes", {IDLE, IDLE, 'q'}, 2},
    {"second code 0x51 of a two-code key", {0, 0x51}, 1},
    {"second code 0x71 of a two-code key", {0, 0x71}, 1},
    {"Q in the middle of a command", {'S', '1', 'Q'}, 2},
};

TEST_P(TestConsoleQuits, MovesBelowTheBlockAndEndsWithZero)
{
    const QuitCase &c = GetParam();
    EXPECT_EQ(run(c.keys), 0) << c.what;
    EXPECT_EQ(console_fake::end_status(), 0) << c.what;
    EXPECT_FALSE(console_fake::wrote_after_end()) << c.what;

    const std::string out = console_fake::standard_output();
    std::string expected_end = c.passes == 0 ? HEADER : BLOCK_END;
    EXPECT_EQ(out.substr(out.size() - expected_end.size() - QUIT.size()), expected_end + QUIT)
        << c.what;
    EXPECT_EQ(occurrences(out, BLOCK_END), c.passes) << c.what;
    EXPECT_EQ(occurrences(out, "Tovrik Test Program"), 1u) << c.what << ": header redrawn";
    EXPECT_EQ(fake::reads_of(PORT_INPUT_DATA), 32 * c.passes) << c.what;
    EXPECT_TRUE(fake::writes_to(PORT_RELAY).empty()) << c.what << ": a relay was switched";
}

INSTANTIATE_TEST_SUITE_P(Keys, TestConsoleQuits, testing::ValuesIn(QUIT_CASES),
                         [](const testing::TestParamInfo<QuitCase> &param_info) {
                             return case_name(param_info.param.what);
                         });

// A board lost under the console (told by the platform) ends the run at the
// top of the next pass as Q does, with status 1: the pass in which it went
// is drawn out, none after it.
TEST_F(TestConsole, ALostBoardEndsTheRunWithOne)
{
    EXPECT_EQ(run({IDLE, 'q'}), 0);
    const std::size_t one_pass = fake::accesses().size(); // io_init and one pass

    SetUp();
    fake::lose_from(1); // during io_init
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(console_fake::end_status(), 1);
    EXPECT_EQ(console_fake::standard_output(), HEADER + QUIT);

    SetUp();
    fake::lose_from(one_pass - 5); // near the end of the first pass
    EXPECT_EQ(run({IDLE}), 1);
    EXPECT_EQ(console_fake::end_status(), 1);
    EXPECT_FALSE(console_fake::wrote_after_end());
    const std::string out = console_fake::standard_output();
    EXPECT_EQ(occurrences(out, BLOCK_END), 1u);
    EXPECT_EQ(out.substr(out.size() - BLOCK_END.size() - QUIT.size()), BLOCK_END + QUIT);
}

// The pass that takes Enter redraws with the new relay digit; relays left on
// by an earlier run stay 0 in the row and go out again with the first command.
TEST_F(TestConsole, CommandShowsOnTheSamePassRedraw)
{
    fake::bda()[BDA_RELAY_SHADOW_LO] = 0x08; // relay 3, from an earlier run
    EXPECT_EQ(run({IDLE, 'S', '1', '2', '\r', 'q'}), 0);

    const std::string zeros(20, '0');
    const std::string relay_12 = "00000001000000000000";
    EXPECT_EQ(console_fake::direct_output(), zeros + zeros + zeros + zeros + relay_12);
    EXPECT_EQ(sent_relay_states(), std::vector<std::uint32_t>{(1u << 12) | (1u << 3)});
}

// A changed window gets the whole screen again, header and block, on the
// next pass; the board is not initialised a second time.
TEST_F(TestConsole, ChangedWindowIsDrawnWhole)
{
    console_fake::window_changes({{1, 30, 100}});
    EXPECT_EQ(run({IDLE, IDLE, 'q'}), 0);

    const std::string out = console_fake::standard_output();
    EXPECT_EQ(occurrences(out, HEADER), 2u);
    const std::size_t second = out.find(HEADER, 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(out.substr(second - BLOCK_END.size(), BLOCK_END.size()), BLOCK_END)
        << "the repaint starts a pass";
    EXPECT_EQ(occurrences(out, BLOCK_END), 2u);
    EXPECT_TRUE(out.ends_with(BLOCK_END + QUIT));
    EXPECT_EQ(fake::writes_to(PORT_CONTROL).size(), 1u) << "io_init ran again";
}

// While the window is too small one line says so in place of the screen, no
// block is drawn and keys still count; large enough again, it is all back.
TEST_F(TestConsole, TooSmallWindowShowsOneLineAndKeepsTakingKeys)
{
    const std::string notice = "\x1b[2J\x1b[HTerminal 60x15 too small: needs 80x24 (q quits)\n";
    console_fake::window_changes({{1, 15, 60}, {6, 24, 80}});
    EXPECT_EQ(run({IDLE, 'S', '5', '\r', IDLE, IDLE, IDLE, 'q'}), 0);

    const std::string out = console_fake::standard_output();
    const std::size_t shown = out.find(notice);
    ASSERT_NE(shown, std::string::npos) << out;
    EXPECT_EQ(out.substr(shown + notice.size(), HEADER.size()), HEADER)
        << "nothing between the notice and the repaint";
    EXPECT_EQ(occurrences(out, BLOCK_END), 2u) << "a block only before and after";
    EXPECT_EQ(sent_relay_states(), std::vector<std::uint32_t>{1u << 5});
    EXPECT_EQ(console_fake::direct_output().substr(20), "00000000000000100000");

    // Q still quits, 18 lines down from under the notice.
    console_fake::reset();
    fake::reset();
    console_fake::window_changes({{1, 15, 60}});
    EXPECT_EQ(run({IDLE, IDLE, 'q'}), 0);
    EXPECT_TRUE(console_fake::standard_output().ends_with(notice + QUIT));
    EXPECT_EQ(console_fake::end_status(), 0);
}

TEST(ScreenFits, From80ColumnsAnd24LinesOn)
{
    EXPECT_TRUE(screen_fits(24, 80));
    EXPECT_TRUE(screen_fits(50, 200));
    EXPECT_FALSE(screen_fits(23, 80));
    EXPECT_FALSE(screen_fits(24, 79));
    EXPECT_FALSE(screen_fits(15, 60));
}

} // namespace
