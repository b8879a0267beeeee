/*
 * Feeds key codes one at a time to entry_key, then compares the relay transfers recorded by the
 * board fake and the mirror in ConsoleState with the expected values. The table rows share one
 * parameterised body, which also checks that nothing was written to the console. Two separate
 * tests cover what a row cannot express: an entry stopped before Enter, and relays already on in
 * the shared shadow. Both fakes record globally, so a reset has to come before the keys.
 */
#include "relay_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board_facts.h"
#include "console/case_name.h"
#include "console/console_fake.h"
#include "console/relay_transfers.h"
#include "driver/platform/fake/recording_fake.h"

namespace
{

constexpr int CR = '\r';
constexpr int LF = '\n';
constexpr int ESC = 27;
constexpr int BACKSPACE = 8;

constexpr std::uint32_t bit(int relay)
{
    return std::uint32_t{1} << relay;
}

struct EntryCase {
    const char *what;
    // Seeds the console's mirror only, not the board's shadow. That is why C3 with bits 3 and 4
    // mirrored sends 0 yet leaves bit 4 in the mirror.
    std::uint32_t mirror_before;
    // Held as int so that codes above 127, such as 200, can be listed without a narrowing error
    // where char is signed.
    std::vector<int> keys;
    std::vector<std::uint32_t> transfers; // relay states sent, in order
    std::uint32_t mirror_after;
};

// The wrap rows rely on a signed 16-bit number: 6553 * 10 + 6 = 65536 becomes 0, a valid relay,
// while 3276 * 10 + 8 = 32768 becomes -32768, outside 0-19.
const EntryCase ENTRY_CASES[] = {
    {"S12 Enter", 0, {'S', '1', '2', CR}, {bit(12)}, bit(12)},
    {"12s line feed", 0, {'1', '2', 's', LF}, {bit(12)}, bit(12)},
    {"repeated S between digits", 0, {'S', '1', 'S', '2', CR}, {bit(12)}, bit(12)},
    {"S Enter without digits is relay 0", 0, {'S', CR}, {bit(0)}, bit(0)},
    {"leading zeros", 0, {'S', '0', '1', '2', CR}, {bit(12)}, bit(12)},
    {"set then clear relay 19", 0, {'S', '1', '9', CR, 'c', '1', '9', CR}, {bit(19), 0}, 0},
    {"clear keeps the other mirror bits", bit(3) | bit(4), {'C', '3', CR}, {0}, bit(4)},
    {"clear of a relay not on still transfers", 0, {'C', '3', CR}, {0}, 0},
    // After the dropped 20 both the flag and the number start afresh: 3 Enter
    // has no flag, and S4 is 4, not 34.
    {"S20 dropped, next entry fresh",
     0,
     {'S', '2', '0', CR, '3', CR, 'S', '4', CR},
     {bit(4)},
     bit(4)},
    {"S and C together: on, then off", 0, {'S', 'C', '5', CR}, {bit(5), 0}, 0},
    {"Esc drops the flag", 0, {'S', '5', ESC, '6', CR}, {}, 0},
    {"Backspace resets", 0, {'S', '5', BACKSPACE, CR}, {}, 0},
    {"Enter alone", 0, {CR}, {}, 0},
    {"65536 wraps to relay 0", 0, {'S', '6', '5', '5', '3', '6', CR}, {bit(0)}, bit(0)},
    {"32768 wraps to -32768, dropped", 0, {'S', '3', '2', '7', '6', '8', CR}, {}, 0},
    {"code 200 resets", 0, {'S', '5', 200, CR}, {}, 0},
    {"0 resets, then 83 sets as S", 0, {'S', '5', 0, 83, '7', CR}, {bit(7)}, bit(7)},
};

class RelayEntry : public testing::TestWithParam<EntryCase>
{
  protected:
    void SetUp() override
    {
        fake::reset();
        console_fake::reset();
    }
};

TEST_P(RelayEntry, SwitchesRelaysAndMirrorSilently)
{
    const EntryCase &c = GetParam();
    ConsoleState state = CONSOLE_STATE_START;
    state.relay_mirror = c.mirror_before;
    for (int key : c.keys) {
        entry_key(&state, static_cast<unsigned char>(key));
    }
    // Comparing whole vectors also catches extra, missing or reordered transfers; an incomplete
    // one shows as a value with bit 31 set and matches no row.
    EXPECT_EQ(sent_relay_states(), c.transfers) << c.what;
    EXPECT_EQ(state.relay_mirror, c.mirror_after) << c.what;
    // Every case ends on Enter, which leaves an empty entry behind.
    EXPECT_EQ(state.entry_number, 0) << c.what;
    EXPECT_FALSE(state.entry_set) << c.what;
    EXPECT_FALSE(state.entry_clear) << c.what;
    EXPECT_TRUE(console_fake::writes().empty()) << c.what << ": the entry echoed something";
}

// GoogleTest requires unique parameter names, so each row's text must still differ after
// case_name.
INSTANTIATE_TEST_SUITE_P(KeySequences, RelayEntry, testing::ValuesIn(ENTRY_CASES),
                         [](const testing::TestParamInfo<EntryCase> &param_info) {
                             return case_name(param_info.param.what);
                         });

TEST(RelayEntryState, HalfTypedEntryWaitsForTheNextKey)
{
    fake::reset();
    ConsoleState state = CONSOLE_STATE_START;
    for (char key : {'c', '1', '7'}) {
        entry_key(&state, static_cast<unsigned char>(key));
    }
    EXPECT_EQ(state.entry_number, 17);
    EXPECT_TRUE(state.entry_clear);
    EXPECT_FALSE(state.entry_set);
    EXPECT_TRUE(fake::accesses().empty()) << "no board access before Enter";
}

// The first command of a run sends what earlier runs left in the shared
// shadow, while the mirror shows only what this run switched.
TEST(RelayEntryState, FirstCommandResendsRelaysLeftOnByAnEarlierRun)
{
    fake::reset();
    fake::bda()[BDA_RELAY_SHADOW_LO] = 0x08; // relay 3
    fake::bda()[BDA_RELAY_SHADOW_HI] = 0x04; // relay 18
    ConsoleState state = CONSOLE_STATE_START;
    for (char key : {'S', '1', '\r'}) {
        entry_key(&state, static_cast<unsigned char>(key));
    }
    // Shadow bit 2 of the high part is relay 16 + 2 = 18, so S1 sends 0x40000 | 0x8 | 0x2 =
    // 0x4000A.
    EXPECT_EQ(sent_relay_states(), std::vector<std::uint32_t>{bit(18) | bit(3) | bit(1)});
    EXPECT_EQ(state.relay_mirror, bit(1));
}

} // namespace
