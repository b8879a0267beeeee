// io_version and io_init: the control register, the order of the writes and
// the bounded settling wait on bit 15.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board_facts.h"
#include "driver/fake_board.h"
#include "driver/platform/fake/recording_fake.h"
#include <tovrik.h>

namespace
{

using fake::in16;
using fake::in8;
using fake::out8;

class BoardSetup : public FakeBoard
{
};

TEST_F(BoardSetup, VersionIsTwelveForAnyArgumentAndTouchesNothing)
{
    for (std::uint16_t arg : Words{0, 7, 12, 0x7FFF, 0x8000, 0xFFFF}) {
        EXPECT_EQ(io_version(arg), 12) << arg;
    }
    std::uint16_t var = 7;
    EXPECT_EQ(io_version_ref(&var), 12);
    EXPECT_EQ(var, 12);
    EXPECT_TRUE(fake::accesses().empty()) << trace();
}

TEST_F(BoardSetup, InitIsExactlyReadControlWriteControlRequestThenWait)
{
    fake::script(PORT_CONTROL, {0x00});
    fake::script(PORT_ADC, {0x0000});

    EXPECT_EQ(io_init(345), 345);

    const std::vector<fake::Access> expected = {
        in8(PORT_CONTROL, 0x00),
        out8(PORT_CONTROL, 0x4D),
        out8(PORT_ADC, 0x0E),
        in16(PORT_ADC, 0x0000),
    };
    EXPECT_EQ(fake::accesses(), expected) << trace();
}

struct ControlCase {
    std::uint8_t read;
    std::uint8_t written;
};

TEST_F(BoardSetup, ControlRegisterKeepsBits4And5AndSetsTheRest)
{
    const ControlCase cases[] = {
        {0xFF, 0x7D}, {0x00, 0x4D}, {0xCF, 0x4D}, {0x30, 0x7D},
        {0x10, 0x5D}, {0x20, 0x6D}, {0x82, 0x4D}, {0xB2, 0x7D},
    };
    for (const ControlCase &c : cases) {
        fake::reset();
        fake::script(PORT_CONTROL, {c.read});
        fake::script(PORT_ADC, {0x0000});
        io_init(0);
        EXPECT_EQ(fake::writes_to(PORT_CONTROL), std::vector<std::uint8_t>{c.written})
            << "control read 0x" << std::hex << int{c.read};
        EXPECT_EQ(fake::reads_of(PORT_CONTROL), 1u);
    }
}

struct WaitCase {
    const char *what;
    std::vector<std::uint16_t> words;
    std::size_t reads;
};

// The settling wait looks at bit 15 alone; a high byte of 0x81 keeps it going
// although it would end the converter wait of analog_in.
TEST_F(BoardSetup, SettlingWaitEndsAtTheFirstWordWithBit15Clear)
{
    const WaitCase cases[] = {
        {"clear at once", {0x0000, 0x8000}, 1},
        {"busy, all ones, then clear", {0x8000, 0xFFFF, 0x7FFF, 0x8000}, 3},
        {"high byte 0x81 is still busy", {0x8100, 0x81FF, 0x0080, 0x8000}, 3},
        {"only bit 15 counts", {0x8000, 0x7F00, 0x8000}, 2},
    };
    for (const WaitCase &c : cases) {
        fake::reset();
        fake::script(PORT_CONTROL, {0x00});
        fake::script(PORT_ADC, c.words);
        EXPECT_EQ(io_init(0xFFFF), 0xFFFF) << c.what;
        EXPECT_EQ(fake::reads_of(PORT_ADC), c.reads) << c.what;
        // The wait is the last thing io_init does.
        EXPECT_EQ(fake::accesses().back().op, fake::Op::In16) << c.what;
    }
}

// A converter whose bit 15 never clears must not hang start-up: the wait
// gives up after ADC_WAIT_READS reads and io_init returns as usual.
TEST_F(BoardSetup, SettlingWaitGivesUpAfterTheBound)
{
    fake::script(PORT_CONTROL, {0x00});
    fake::script(PORT_ADC, {0x8000});

    EXPECT_EQ(io_init(345), 345);
    EXPECT_EQ(fake::reads_of(PORT_ADC), std::size_t{ADC_WAIT_READS});
    EXPECT_EQ(fake::accesses().size(), 3u + ADC_WAIT_READS);
}

TEST_F(BoardSetup, WaitBoundIsExactWhenTheLastAllowedReadIsClear)
{
    std::vector<std::uint16_t> words(ADC_WAIT_READS - 1, 0x8000);
    words.push_back(0x0000);
    fake::script(PORT_CONTROL, {0x00});
    fake::script(PORT_ADC, words);

    io_init(0);
    EXPECT_EQ(fake::reads_of(PORT_ADC), std::size_t{ADC_WAIT_READS});
    EXPECT_EQ(fake::accesses().back(), in16(PORT_ADC, 0x0000));
}

// An empty slot reads all ones: control 0xFF and every converter word 0xFFFF.
TEST_F(BoardSetup, EmptySlotCostsOneBoundedWaitAndNothingElse)
{
    EXPECT_EQ(io_init(12), 12);

    EXPECT_EQ(fake::writes_to(PORT_CONTROL), std::vector<std::uint8_t>{0x7D});
    EXPECT_EQ(fake::writes_to(PORT_ADC), std::vector<std::uint8_t>{0x0E});
    EXPECT_EQ(fake::reads_of(PORT_ADC), std::size_t{ADC_WAIT_READS});
}

TEST_F(BoardSetup, InitLeavesTheRelaysAndTheirShadowAlone)
{
    set_shadow(0xA55A, 0xF3);
    bda(BDA_RELAY_SHIFT_BUSY) = 0x01;
    const std::vector<std::uint8_t> before = bda_copy();
    fake::script(PORT_ADC, {0x8000, 0x0000});

    std::uint16_t var = 0x1234;
    EXPECT_EQ(io_init_ref(&var), 0x1234);
    EXPECT_EQ(var, 0x1234);

    EXPECT_EQ(bda_copy(), before);
    for (const fake::Access &a : fake::accesses()) {
        EXPECT_TRUE(a.op == fake::Op::In8 || a.op == fake::Op::Out8 || a.op == fake::Op::In16)
            << "BIOS data area touched:\n"
            << trace();
        EXPECT_TRUE(a.where == PORT_CONTROL || a.where == PORT_ADC) << trace();
    }
}

} // namespace
