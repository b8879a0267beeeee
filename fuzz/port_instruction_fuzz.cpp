// Any bytes at a faulting instruction pointer: the decoder never reads past
// what it was given, and what it calls a port instruction is one the
// processor could execute: a length within the bytes and 15, a width of 8,
// 16 or 32, an opcode of the port forms right before the immediate or at
// the end; its text always fits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "trap/port_instruction.h"

namespace
{

void check(const std::vector<std::uint8_t> &bytes, CodeMode mode)
{
    const std::size_t size = bytes.size();
    const PortInstruction insn = decode_port_instruction(bytes.data(), bytes.size(), mode);
    char text[24];
    std::memset(text, 'x', sizeof text);
    port_instruction_text(insn, text, sizeof text);
    FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr);
    if (!insn.is_port) {
        return;
    }
    FUZZ_CHECK(insn.length >= 1 && insn.length <= size && insn.length <= 15);
    FUZZ_CHECK(insn.width == 8 || insn.width == 16 || insn.width == 32);
    const bool immediate = !insn.port_in_dx;
    const std::uint8_t opcode = bytes[insn.length - 1 - (immediate ? 1 : 0)];
    const std::uint8_t form = opcode & 0xFE;
    FUZZ_CHECK(form == 0xE4 || form == 0xE6 || form == 0xEC || form == 0xEE || form == 0x6C ||
               form == 0x6E);
    FUZZ_CHECK(insn.string == (form == 0x6C || form == 0x6E));
    FUZZ_CHECK((form == 0xE4 || form == 0xE6) == immediate);
    if (mode == CodeMode::compat32) {
        for (std::size_t i = 0; i + 1 + (immediate ? 1u : 0u) < insn.length; ++i) {
            FUZZ_CHECK((bytes[i] & 0xF0) != 0x40); // no REX outside 64-bit code
        }
    }
    if (immediate) {
        FUZZ_CHECK(insn.immediate == bytes[insn.length - 1]);
    }
    // Handled only when the processor would make one 8- or 16-bit access.
    for (std::uint16_t port : {std::uint16_t{0x600}, std::uint16_t{0x607}}) {
        if (port_instruction_handled(insn, port, 0x600, 0x607)) {
            FUZZ_CHECK(!insn.string && insn.width <= 16);
            FUZZ_CHECK(port + insn.width / 8 - 1 <= 0x607);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy of exactly `size` bytes, so a read past them is caught; the
    // same bytes as 64-bit and as 32-bit code.
    const std::vector<std::uint8_t> bytes(data, data + size);
    check(bytes, CodeMode::long64);
    check(bytes, CodeMode::compat32);
    return 0;
}
