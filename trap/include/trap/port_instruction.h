// The processor's port instructions, recognised from the bytes at a
// faulting instruction pointer: IN and OUT with an immediate or DX port, of
// bytes, words or double words, and the string forms INS and OUTS.  Pure:
// nothing here touches a process or the board, so every form can be tried
// on made-up bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PortDirection : std::uint8_t { in, out };

struct PortInstruction {
    bool is_port;            // false: the bytes are no port instruction (or too few)
    PortDirection direction; // IN/INS read the port, OUT/OUTS write it
    std::uint8_t width;      // 8, 16 or 32 bits per access
    bool string;             // INS or OUTS
    bool repeated;           // with string: a REP prefix
    bool port_in_dx;         // the port is DX; otherwise `immediate`
    std::uint8_t immediate;  // the port of the immediate forms
    std::uint8_t length;     // bytes of the instruction, prefixes included
};

// The mode of the code segment the bytes run in: the flat 64-bit one, or
// the flat 32-bit one of i386 programs, where 0x40-0x4F are instructions of
// their own (inc, dec) rather than REX prefixes.  Both have a default
// operand size of 32 bits.
enum class CodeMode : std::uint8_t { long64, compat32 };

// Decodes the instruction that starts at bytes[0] (`count` bytes readable).
// Legacy prefixes may come in any order and, in 64-bit code, a REX prefix
// right before the opcode, as the processor allows; the 0x66 prefix makes
// the word forms 16 bits wide (the byte forms ignore it, as the processor
// does).  A LOCK prefix, a run of more than 15 bytes or bytes cut short are
// no port instruction.
PortInstruction decode_port_instruction(const std::uint8_t *bytes, std::size_t count,
                                        CodeMode mode = CodeMode::long64);

// Whether the board's port trap carries the instruction out: IN or OUT, 8
// or 16 bits wide, on a port whose every byte lies in first..last.
bool port_instruction_handled(const PortInstruction &insn, std::uint16_t port, std::uint16_t first,
                              std::uint16_t last);

// The instruction as an assembler writes it (Intel order: "in al, dx",
// "out 0x80, al", "in ax, 0x02", "rep outsb"), into `text` (at most `size`
// bytes with its NUL; 24 are always enough).
void port_instruction_text(const PortInstruction &insn, char *text, std::size_t size);
