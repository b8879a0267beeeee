#include "status_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "console/console_fake.h"
#include "driver/platform/fake/recording_fake.h"
#include <tovrik.h>

namespace
{

using Counts = std::array<std::uint16_t, ANALOG_CHANNELS>;

// Each digital_in reads the data port once, input 31 first.  The other bits
// of each byte are the opposite of the input, so only the input's own bit
// decides what is shown.
void script_inputs(std::uint32_t on)
{
    std::vector<std::uint16_t> bytes;
    for (int n = DIGITAL_INPUTS - 1; n >= 0; --n) {
        const unsigned own = 1u << (n & 3);
        bytes.push_back(static_cast<std::uint16_t>(((on >> n) & 1u) != 0 ? own : (~own & 0xFFu)));
    }
    fake::script(PORT_INPUT_DATA, bytes);
}

// Each analog_in reads the converter three times when it is never busy: the
// end of each of its two waits, then the result.
void script_counts(const Counts &counts)
{
    std::vector<std::uint16_t> words;
    for (std::uint16_t count : counts) {
        words.insert(words.end(), {0, 0, count});
    }
    fake::script(PORT_ADC, words);
}

class StatusBlock : public testing::Test
{
  protected:
    void SetUp() override
    {
        fake::reset();
        console_fake::reset();
    }
};

const Counts WIDE_COUNTS = {0, 819, 4095, 12345, 0xFFFF, 0x8000, 1, 100, 2048, 3000, 1638};

TEST_F(StatusBlock, OnePassWritesTheWholeBlock)
{
    script_inputs((1u << 31) | (1u << 16) | (1u << 5) | 1u);
    script_counts(WIDE_COUNTS);
    draw_status_block(0);

    const std::string expected = "10000000000000010000000000100001"
                                 "  "
                                 "\n\nCh  Counts  Volts"
                                 "\n 0       0  0.000\x1b[K"
                                 "\n 1     819  1.000\x1b[K"
                                 "\n 2    4095  5.000\x1b[K"
                                 "\n 3    12345  15.073\x1b[K"
                                 "\n 4      -1  -0.001\x1b[K"
                                 "\n 5    -32768  -40.010\x1b[K"
                                 "\n 6       1  0.001\x1b[K"
                                 "\n 7     100  0.122\x1b[K"
                                 "\n 8    2048  2.501\x1b[K"
                                 "\n 9    3000  3.663\x1b[K"
                                 "\n10    1638  2.000"
                                 "   33.41 degC\x1b[K\n"
                                 "\x1b[80D\x1b[14A";
    const std::string out = console_fake::standard_output();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 14);
    EXPECT_EQ(console_fake::direct_output(), std::string(20, '0'));
}

// The relay digits go straight to the screen, relay 19 first, after the 32
// inputs and the two blanks are out; bits above 19 never show.
TEST_F(StatusBlock, RelayDigitsGoDirectAfterTheInputs)
{
    draw_status_block(0xFFF00000u | (1u << 19) | (1u << 12) | 1u);

    EXPECT_EQ(console_fake::direct_output(), "10000001000000000001");
    const std::vector<console_fake::Write> &w = console_fake::writes();
    const auto first_direct =
        std::find_if(w.begin(), w.end(), [](const auto &x) { return x.direct; });
    std::size_t written_before = 0;
    for (auto it = w.begin(); it != first_direct; ++it) {
        written_before += it->text.size();
    }
    EXPECT_EQ(written_before, 34u) << "32 inputs and two blanks come first";
    ASSERT_GE(w.end() - first_direct, 21);
    EXPECT_TRUE(
        std::all_of(first_direct, first_direct + 20, [](const auto &x) { return x.direct; }));
    EXPECT_EQ(first_direct[20].text, "\n\nCh  Counts  Volts");
}

// Each input is written right after its own read, each channel line right
// after its own conversions: nothing is read ahead or kept.
TEST_F(StatusBlock, EachValueIsShownRightAfterItsRead)
{
    draw_status_block(0);
    const std::vector<console_fake::Write> &w = console_fake::writes();
    ASSERT_GE(w.size(), 32u + 1 + 20 + 1 + 11);
    for (std::size_t n = 0; n < 32; ++n) {
        EXPECT_EQ(w[n].accesses, 2 * (n + 1)) << "input write " << n;
    }
    const std::size_t after_inputs = 2 * 32;
    const std::size_t first_channel = 32 + 1 + 20 + 1;
    for (std::size_t ch = 0; ch < ANALOG_CHANNELS; ++ch) {
        EXPECT_EQ(w[first_channel + ch].accesses, after_inputs + 5 * (ch + 1)) << "channel " << ch;
    }
    std::vector<std::uint8_t> groups;
    for (int n = DIGITAL_INPUTS - 1; n >= 0; --n) {
        groups.push_back(static_cast<std::uint8_t>(n / 4));
    }
    EXPECT_EQ(fake::writes_to(PORT_INPUT_SELECT), groups);
    std::vector<std::uint8_t> channels;
    for (std::uint8_t ch = 0; ch < ANALOG_CHANNELS; ++ch) {
        channels.insert(channels.end(), {ch, ch});
    }
    EXPECT_EQ(fake::writes_to(PORT_ADC), channels);
}

struct TemperatureCase {
    std::uint16_t count;
    const char *shown; // the temperature field, or nullptr for "a temperature"
};

TEST_F(StatusBlock, ThermistorChannelShowsTemperature)
{
    const TemperatureCase cases[] = {
        {1638, " 33.41"}, {819, "  7.81"}, {62, nullptr},      {2681, nullptr},    {61, "999.99"},
        {2682, "999.99"}, {0, "999.99"},   {0xFFFF, "999.99"}, {0x8000, "999.99"},
    };
    for (const TemperatureCase &c : cases) {
        fake::reset();
        console_fake::reset();
        Counts counts{};
        counts[ANALOG_CHANNELS - 1] = c.count;
        script_counts(counts);
        draw_status_block(0);

        const std::string out = console_fake::standard_output();
        const std::size_t end = out.find(" degC\x1b[K\n");
        ASSERT_NE(end, std::string::npos) << "count " << c.count;
        ASSERT_GE(end, 6u);
        const std::string field = out.substr(end - 6, 6);
        if (c.shown != nullptr) {
            EXPECT_EQ(field, c.shown) << "count " << c.count;
        } else {
            EXPECT_NE(field, "999.99") << "count " << c.count;
        }
    }
}

} // namespace
