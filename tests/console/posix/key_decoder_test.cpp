// The decoder alone: bytes in, PC key codes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posix/key_decoder.h"

namespace
{

// Feeds `bytes` one at a time, taking every code as soon as it is ready, as
// the keyboard does; with `wait_runs_out` the Esc wait then expires.
std::vector<int> decode(const std::string &bytes, bool wait_runs_out = false)
{
    KeyDecoder decoder;
    key_decoder_init(&decoder);
    std::vector<int> codes;
    for (unsigned char byte : bytes) {
        key_decoder_feed(&decoder, byte);
        while (key_decoder_has_code(&decoder)) {
            codes.push_back(key_decoder_take(&decoder));
        }
    }
    if (wait_runs_out) {
        key_decoder_time_passed(&decoder);
        while (key_decoder_has_code(&decoder)) {
            codes.push_back(key_decoder_take(&decoder));
        }
    }
    return codes;
}

struct Case {
    const char *name;
    std::string bytes;
    std::vector<int> codes;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class KeyDecoderTable : public testing::TestWithParam<Case>
{
};

TEST_P(KeyDecoderTable, DecodesBytesIntoKeyCodes)
{
    const Case &c = GetParam();
    EXPECT_EQ(decode(c.bytes), c.codes);
}

const std::string E = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyDecoderTable,
    testing::Values(
        // Characters pass through unchanged, control codes included.
        Case{"plain",
             "S12\rq\x03\x13\x11\x1a\x7f\xc8",
             {'S', '1', '2', 13, 'q', 3, 19, 17, 26, 127, 200}},
        // CSI letter forms.
        Case{"csi_arrows", E + "[A" + E + "[B" + E + "[C" + E + "[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        Case{"csi_home_end", E + "[H" + E + "[F", {0, 71, 0, 79}},
        Case{"csi_modified",
             E + "[1;5A" + E + "[1;2D" + E + "[1;3H" + E + "[1;2P",
             {0, 72, 0, 75, 0, 71, 0, 59}},
        // SS3 forms.
        Case{"ss3_arrows", E + "OA" + E + "OB" + E + "OC" + E + "OD", {0, 72, 0, 80, 0, 77, 0, 75}},
        Case{"ss3_home_end_f1_f4",
             E + "OH" + E + "OF" + E + "OP" + E + "OQ" + E + "OR" + E + "OS",
             {0, 71, 0, 79, 0, 59, 0, 60, 0, 61, 0, 62}},
        Case{"ss3_keypad_application", E + "Op" + E + "Oy" + E + "OM", {'0', '9', 13}},
        // The numbered ~ forms of xterm, the Linux console, tmux and rxvt.
        Case{"tilde_editing_keys",
             E + "[1~" + E + "[2~" + E + "[3~" + E + "[4~" + E + "[5~" + E + "[6~" + E + "[7~" + E +
                 "[8~",
             {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81, 0, 71, 0, 79}},
        Case{"tilde_f1_f6",
             E + "[11~" + E + "[12~" + E + "[13~" + E + "[14~" + E + "[15~" + E + "[17~",
             {0, 59, 0, 60, 0, 61, 0, 62, 0, 63, 0, 64}},
        Case{"tilde_f7_f12",
             E + "[18~" + E + "[19~" + E + "[20~" + E + "[21~" + E + "[23~" + E + "[24~",
             {0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
        Case{"tilde_modified",
             E + "[5;5~" + E + "[24;2~" + E + "[3$" + E + "[6^",
             {0, 73, 0, 134, 0, 83, 0, 81}},
        Case{"linux_console_f1_f5",
             E + "[[A" + E + "[[B" + E + "[[C" + E + "[[D" + E + "[[E",
             {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        // Unknown sequences: consumed whole, one 27, none of their digits.
        Case{"unknown_numbers",
             E + "[9~" + E + "[25~" + E + "[200~" + E + "[99999~",
             {27, 27, 27, 27}},
        Case{"unknown_letters",
             E + "[E" + E + "[Z" + E + "OE" + E + "Oj" + E + "[[Z",
             {27, 27, 27, 27, 27}},
        Case{"unknown_letter_with_number", E + "[2A" + E + "[3;5H", {27, 27}},
        Case{"private_and_intermediate", E + "[<0;12;5M" + E + "[?1;2c" + E + "[1 q", {27, 27, 27}},
        Case{"keys_after_unknown", E + "[25~5" + E + "[<1;2;3m\r", {27, '5', 27, 13}},
        // A byte that cannot stand in a sequence cuts it off and is a key itself.
        Case{"cut_off_by_enter", E + "[1\r", {27, 13}},
        Case{"cut_off_by_esc", E + "[5" + E + "[6~", {27, 0, 81}},
        Case{"cut_off_linux_fkey", E + "[[\x03", {27, 3}},
        // Esc followed by an ordinary key (also Alt-key): Esc, then the key.
        Case{"esc_then_key", E + "6" + E + "S", {27, '6', 27, 'S'}},
        Case{"esc_esc_then_sequence", E + E + "[A", {27, 0, 72}},
        Case{"held_esc_not_yet_delivered", E, {}},
        Case{"held_partial_sequence_not_yet_delivered", E + "[1;5", {}}),
    [](const testing::TestParamInfo<Case> &param_info) {
        return std::string(param_info.param.name);
    });

TEST(KeyDecoder, EscWaitRunningOutDeliversWhatIsHeld)
{
    EXPECT_EQ(decode(E, true), std::vector<int>({27}));
    EXPECT_EQ(decode(E + E, true), std::vector<int>({27, 27}));
    EXPECT_EQ(decode("S" + E, true), std::vector<int>({'S', 27}));
    // A sequence cut short by the wait is unknown: one 27, no digits.
    EXPECT_EQ(decode(E + "[", true), std::vector<int>({27}));
    EXPECT_EQ(decode(E + "[12;5", true), std::vector<int>({27}));
    EXPECT_EQ(decode(E + "O", true), std::vector<int>({27}));
    // Between keys the wait changes nothing.
    EXPECT_EQ(decode("7", true), std::vector<int>({'7'}));
}

TEST(KeyDecoder, SequenceSplitAcrossFeedsWaitsForItsEnd)
{
    KeyDecoder decoder;
    key_decoder_init(&decoder);
    key_decoder_feed(&decoder, 27);
    EXPECT_TRUE(key_decoder_in_sequence(&decoder));
    EXPECT_FALSE(key_decoder_has_code(&decoder));
    for (unsigned char byte : std::string("[6")) {
        key_decoder_feed(&decoder, byte);
        EXPECT_FALSE(key_decoder_has_code(&decoder));
    }
    key_decoder_feed(&decoder, '~');
    EXPECT_FALSE(key_decoder_in_sequence(&decoder));
    ASSERT_TRUE(key_decoder_has_code(&decoder));
    EXPECT_EQ(key_decoder_peek(&decoder), 0);
    EXPECT_EQ(key_decoder_take(&decoder), 0);
    EXPECT_EQ(key_decoder_take(&decoder), SCAN_PGDN);
    EXPECT_FALSE(key_decoder_has_code(&decoder));
}

TEST(KeyDecoder, EndlessParametersStayInsideTheSequence)
{
    // However long, the parameters never leak out as digits.
    std::string bytes = E + "[";
    for (int i = 0; i < 500; ++i) {
        bytes += "123;";
    }
    EXPECT_EQ(decode(bytes + "~x"), std::vector<int>({27, 'x'}));
}

} // namespace
