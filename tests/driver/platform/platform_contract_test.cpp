// The contract of the seven platform operations, the same for every platform:
// each call is one access, made at the call and in the order of the calls,
// never cached, combined or left out; a word read is the low byte from the
// port and the high byte from the next; the BIOS data area's words are
// little-endian and its relay bytes 0xB0..0xB3 outlive the program.  This
// source is built once with each platform that can run here (see
// platform_probe.h), so the fake and the simulated board keep to one contract.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "driver/platform/platform.h"
#include "driver/platform/platform_probe.h"

namespace
{

using probe::PortAccess;
using probe::PortOp;

std::string describe(const std::vector<PortAccess> &accesses)
{
    static const char *const names[] = {"in8", "out8", "in16"};
    std::string out;
    char line[48];
    for (const PortAccess &a : accesses) {
        std::snprintf(line, sizeof line, "%s 0x%03x 0x%02x\n", names[static_cast<int>(a.op)],
                      a.port, a.value);
        out += line;
    }
    return out;
}

class PlatformContract : public testing::Test
{
  protected:
    void SetUp() override { probe::fresh_board(); }
};

// One call of the sequence below: it makes its access and says what it is.
using Call = std::function<PortAccess()>;

Call in8(std::uint16_t port)
{
    return [port] { return PortAccess{PortOp::in8, port, port_in8(port)}; };
}

Call out8(std::uint16_t port, std::uint8_t value)
{
    return [port, value] {
        port_out8(port, value);
        return PortAccess{PortOp::out8, port, value};
    };
}

Call in16(std::uint16_t port)
{
    return [port] { return PortAccess{PortOp::in16, port, port_in16(port)}; };
}

TEST_F(PlatformContract, EachCallIsOneAccessMadeAtTheCallInTheOrderOfTheCalls)
{
    // Every port, both widths, repeats of one port, and bytes at both ends.
    const std::vector<Call> calls = {
        out8(PORT_INPUT_SELECT, 5),
        in8(PORT_INPUT_DATA),
        in8(PORT_INPUT_DATA),
        out8(PORT_ADC, 3),
        in16(PORT_ADC),
        in16(PORT_ADC),
        in8(PORT_ADC),
        in8(PORT_ADC + 1),
        out8(PORT_RELAY, RELAY_LINE_IDLE),
        out8(PORT_RELAY, RELAY_LINE_IDLE | RELAY_LINE_CLOCK),
        out8(PORT_RELAY, RELAY_LINE_IDLE | RELAY_LINE_CLOCK),
        out8(PORT_CONTROL, 0xFF),
        out8(PORT_CONTROL, 0x00),
        out8(PORT_CONTROL, 0x80),
        in8(PORT_CONTROL),
        in8(0x605),
        in16(PORT_INPUT_SELECT),
    };
    std::vector<PortAccess> expected;
    for (const Call &call : calls) {
        expected.push_back(call());
        const std::vector<PortAccess> seen = probe::port_accesses();
        ASSERT_EQ(seen, expected) << "after call " << expected.size() << ", seen:\n"
                                  << describe(seen);
    }
}

TEST_F(PlatformContract, EveryReadIsFreshNeverAnEarlierAnswer)
{
    probe::control_answers(0x11);
    EXPECT_EQ(port_in8(PORT_CONTROL), 0x11);
    probe::control_answers(0x22);
    EXPECT_EQ(port_in8(PORT_CONTROL), 0x22);
    probe::converter_answers(0x1234);
    EXPECT_EQ(port_in16(PORT_ADC), 0x1234);
    probe::converter_answers(0x4321);
    EXPECT_EQ(port_in16(PORT_ADC), 0x4321);
    EXPECT_EQ(probe::port_accesses().size(), 4u);
}

TEST_F(PlatformContract, AWordReadIsTheLowByteFromThePortAndTheHighByteFromTheNext)
{
    const std::uint16_t words[] = {0x12F0, 0x8001, 0x00FF, 0xFF00};
    for (const std::uint16_t word : words) {
        SCOPED_TRACE(word);
        probe::fresh_board();
        probe::converter_answers(word);
        EXPECT_EQ(port_in16(PORT_ADC), word);
        EXPECT_EQ(port_in8(PORT_ADC), word & 0xFF);
        EXPECT_EQ(port_in8(PORT_ADC + 1), word >> 8);
        // One 16-bit access, not two byte accesses.
        const std::vector<PortAccess> expected = {
            {PortOp::in16, PORT_ADC, word},
            {PortOp::in8, PORT_ADC, static_cast<std::uint16_t>(word & 0xFF)},
            {PortOp::in8, PORT_ADC + 1, static_cast<std::uint16_t>(word >> 8)},
        };
        EXPECT_EQ(probe::port_accesses(), expected) << describe(probe::port_accesses());
    }
}

TEST_F(PlatformContract, AMissingBoardReadsAsAnEmptySlotAndEachCallIsStillOneAccess)
{
    probe::control_answers(0x4D);
    probe::pull_board();
    EXPECT_EQ(port_in8(PORT_CONTROL), 0xFF);
    EXPECT_EQ(port_in8(PORT_INPUT_DATA), 0xFF);
    EXPECT_EQ(port_in16(PORT_ADC), 0xFFFF);
    port_out8(PORT_RELAY, RELAY_LINE_IDLE);
    const std::vector<PortAccess> expected = {
        {PortOp::in8, PORT_CONTROL, 0xFF},
        {PortOp::in8, PORT_INPUT_DATA, 0xFF},
        {PortOp::in16, PORT_ADC, 0xFFFF},
        {PortOp::out8, PORT_RELAY, RELAY_LINE_IDLE},
    };
    EXPECT_EQ(probe::port_accesses(), expected) << describe(probe::port_accesses());
}

TEST_F(PlatformContract, BiosDataAreaWordsAreLittleEndianAndTouchTheirTwoBytesOnly)
{
    bda_write8(BDA_RELAY_SHADOW_LO - 1, 0x77);
    bda_write8(BDA_RELAY_SHADOW_HI, 0x66);
    bda_write16(BDA_RELAY_SHADOW_LO, 0x12F0);
    EXPECT_EQ(bda_read8(BDA_RELAY_SHADOW_LO), 0xF0);
    EXPECT_EQ(bda_read8(BDA_RELAY_SHADOW_LO + 1), 0x12);
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_LO), 0x12F0);
    EXPECT_EQ(bda_read8(BDA_RELAY_SHADOW_LO - 1), 0x77);
    EXPECT_EQ(bda_read8(BDA_RELAY_SHADOW_HI), 0x66);

    // Bytes written one at a time read back as one word, low byte first.
    bda_write8(BDA_RELAY_SHADOW_HI, 0x01);
    bda_write8(BDA_RELAY_SHIFT_BUSY, 0x80);
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_HI), 0x8001);
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_LO), 0x12F0);

    EXPECT_TRUE(probe::port_accesses().empty()) << "BIOS-data-area calls reached the ports:\n"
                                                << describe(probe::port_accesses());
}

TEST_F(PlatformContract, BiosDataAreaReadsSeeWhatAnotherProgramWrote)
{
    EXPECT_EQ(bda_read8(BDA_RELAY_SHIFT_BUSY), 0);
    probe::bda_written_elsewhere(BDA_RELAY_SHIFT_BUSY, 1);
    EXPECT_EQ(bda_read8(BDA_RELAY_SHIFT_BUSY), 1);
    probe::bda_written_elsewhere(BDA_RELAY_SHADOW_LO, 0x34);
    probe::bda_written_elsewhere(BDA_RELAY_SHADOW_LO + 1, 0x12);
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_LO), 0x1234);
    probe::bda_written_elsewhere(BDA_RELAY_SHADOW_LO + 1, 0xAB);
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_LO), 0xAB34);
}

TEST_F(PlatformContract, TheFourRelayBytesKeepTheirContentAcrossAReopen)
{
    const std::uint8_t bytes[] = {0x5A, 0xA5, 0x0F, 0x01};
    for (std::uint16_t i = 0; i < 4; ++i) {
        bda_write8(static_cast<std::uint16_t>(BDA_RELAY_SHADOW_LO + i), bytes[i]);
    }
    probe::reopen();
    for (std::uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bda_read8(static_cast<std::uint16_t>(BDA_RELAY_SHADOW_LO + i)), bytes[i])
            << "offset 0xB" << i;
    }

    bda_write16(BDA_RELAY_SHADOW_LO, 0x8421);
    bda_write16(BDA_RELAY_SHADOW_HI, 0x0008);
    probe::reopen();
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_LO), 0x8421);
    EXPECT_EQ(bda_read16(BDA_RELAY_SHADOW_HI), 0x0008);
}

} // namespace
