// The decoder on the bytes a compiler and an assembler produce for each
// port instruction, and on bytes that are no port instruction.
#include "trap/port_instruction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string text_of(const PortInstruction &insn)
{
    char text[32];
    port_instruction_text(insn, text, sizeof text);
    return text;
}

TEST(PortInstruction, EveryFormWithItsWidthPortAndLength)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char *text;
        std::uint8_t width;
        bool string;
        std::uint8_t length;
    };
    const Case cases[] = {
        {{0xEC}, "in al, dx", 8, false, 1},
        {{0x66, 0xED}, "in ax, dx", 16, false, 2},
        {{0xED}, "in eax, dx", 32, false, 1},
        {{0xEE}, "out dx, al", 8, false, 1},
        {{0x66, 0xEF}, "out dx, ax", 16, false, 2},
        {{0xEF}, "out dx, eax", 32, false, 1},
        {{0xE4, 0x61}, "in al, 0x61", 8, false, 2},
        {{0x66, 0xE5, 0x02}, "in ax, 0x02", 16, false, 3},
        {{0xE5, 0x02}, "in eax, 0x02", 32, false, 2},
        {{0xE6, 0x80}, "out 0x80, al", 8, false, 2},
        {{0x66, 0xE7, 0x80}, "out 0x80, ax", 16, false, 3},
        {{0xE7, 0x80}, "out 0x80, eax", 32, false, 2},
        // The byte forms ignore an operand-size prefix; REX.W changes nothing.
        {{0x66, 0xEE}, "out dx, al", 8, false, 2},
        {{0x48, 0xED}, "in eax, dx", 32, false, 2},
        {{0x2E, 0x66, 0x40, 0xEC}, "in al, dx", 8, false, 4},
        {{0x40, 0x66, 0xED}, "in ax, dx", 16, false, 3}, // a REX not last is ignored
        {{0x6C}, "insb", 8, true, 1},
        {{0x66, 0x6D}, "insw", 16, true, 2},
        {{0xF3, 0x6E}, "rep outsb", 8, true, 2},
        {{0xF3, 0x6F}, "rep outsd", 32, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Bytes after the instruction must not change it.
        std::vector<std::uint8_t> bytes = c.bytes;
        bytes.insert(bytes.end(), {0x90, 0xEE, 0xC3});
        const PortInstruction insn = decode_port_instruction(bytes.data(), bytes.size());
        ASSERT_TRUE(insn.is_port);
        EXPECT_EQ(text_of(insn), c.text);
        EXPECT_EQ(insn.width, c.width);
        EXPECT_EQ(insn.string, c.string);
        EXPECT_EQ(insn.length, c.length);
        EXPECT_EQ(insn.direction == PortDirection::out,
                  std::string(c.text).find("out") != std::string::npos);
    }
}

TEST(PortInstruction, OtherBytesAreNoPortInstruction)
{
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {0x90},                              // nop
        {0xF4},                              // hlt: also a fault in user mode
        {0xFA},                              // cli
        {0x0F, 0x0B},                        // ud2
        {0xF0, 0xEE},                        // LOCK makes it invalid
        {0x66},                              // a prefix cut short
        {0xE4},                              // the immediate cut short
        std::vector<std::uint8_t>(15, 0x66), // fifteen prefixes and no opcode within 15 bytes
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const PortInstruction insn = decode_port_instruction(cases[i].data(), cases[i].size());
        EXPECT_FALSE(insn.is_port);
    }
}

TEST(PortInstruction, In32BitCodeAByteOf0x40To0x4FIsNoPrefix)
{
    // inc eax / dec eax there: the processor never faults on them, so what
    // follows is not the faulting instruction.
    const std::uint8_t dec_in[] = {0x48, 0xED}, word[] = {0x66, 0xED}, dword[] = {0xED};
    EXPECT_FALSE(decode_port_instruction(dec_in, 2, CodeMode::compat32).is_port);
    EXPECT_TRUE(decode_port_instruction(dec_in, 2, CodeMode::long64).is_port);
    EXPECT_EQ(decode_port_instruction(word, 2, CodeMode::compat32).width, 16);
    EXPECT_EQ(decode_port_instruction(dword, 1, CodeMode::compat32).width, 32);
}

TEST(PortInstruction, HandledAreByteAndWordInOutWithinTheRange)
{
    const std::uint8_t in_dx[] = {0xEC}, in_word[] = {0x66, 0xED}, in_dword[] = {0xED},
                       outsb[] = {0x6E};
    const PortInstruction byte = decode_port_instruction(in_dx, 1);
    const PortInstruction word = decode_port_instruction(in_word, 2);
    EXPECT_TRUE(port_instruction_handled(byte, 0x600, 0x600, 0x607));
    EXPECT_TRUE(port_instruction_handled(byte, 0x607, 0x600, 0x607));
    EXPECT_FALSE(port_instruction_handled(byte, 0x5FF, 0x600, 0x607));
    EXPECT_FALSE(port_instruction_handled(byte, 0x608, 0x600, 0x607));
    EXPECT_TRUE(port_instruction_handled(word, 0x606, 0x600, 0x607));
    EXPECT_FALSE(port_instruction_handled(word, 0x607, 0x600, 0x607)); // its high byte is 0x608
    EXPECT_FALSE(
        port_instruction_handled(decode_port_instruction(in_dword, 1), 0x600, 0x600, 0x607));
    EXPECT_FALSE(port_instruction_handled(decode_port_instruction(outsb, 1), 0x604, 0x600, 0x607));
}

} // namespace
