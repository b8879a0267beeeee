/*
 * Turns the bytes at an instruction pointer into a PortInstruction, judges whether it can be
 * carried out, and writes it as assembler text. The decoder skips prefixes, then looks the opcode
 * up in a table of forms. Its result feeds the other two functions, which read only that struct
 * and their arguments. No state is kept between calls, and `is_port` must be true before the other
 * fields mean anything.
 */
#include "trap/port_instruction.h"

#include <cstdio>

namespace
{

constexpr std::size_t MAX_INSTRUCTION_BYTES = 15;

constexpr std::uint8_t OPERAND_SIZE_PREFIX = 0x66;
constexpr std::uint8_t LOCK_PREFIX = 0xF0;
constexpr std::uint8_t REP_PREFIXES[] = {0xF2, 0xF3};
// Segment overrides and the address-size prefix: no meaning for IN and
// OUT, a source segment or address size for the string forms.
constexpr std::uint8_t OTHER_PREFIXES[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x67};

bool one_of(std::uint8_t byte, const std::uint8_t *set, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (set[i] == byte) {
            return true;
        }
    }
    return false;
}

bool is_rex(std::uint8_t byte)
{
    return (byte & 0xF0) == 0x40;
}

// The opcodes: bit 0 chooses byte or word width, bit 1 the direction, and
// the rest the form.
struct Form {
    // Compared with the opcode after its bit 0 is masked off, so one row serves both widths: 0xEC
    // and 0xED both match 0xEC.
    std::uint8_t opcode; // with bit 0 clear
    bool out;
    bool dx;
    bool string;
    bool immediate;
};
constexpr Form FORMS[] = {
    {0xE4, false, false, false, true}, // in al/ax/eax, imm8
    {0xE6, true, false, false, true},  // out imm8, al/ax/eax
    {0xEC, false, true, false, false}, // in al/ax/eax, dx
    {0xEE, true, true, false, false},  // out dx, al/ax/eax
    {0x6C, false, true, true, false},  // ins
    {0x6E, true, true, true, false},   // outs
};

} // namespace

PortInstruction decode_port_instruction(const std::uint8_t *bytes, std::size_t count, CodeMode mode)
{
    PortInstruction insn{};
    // Bounds every read below: neither bytes past `count` nor a 16th byte is looked at.
    const std::size_t limit = count < MAX_INSTRUCTION_BYTES ? count : MAX_INSTRUCTION_BYTES;
    bool operand_size = false;
    bool repeated = false;
    std::size_t at = 0;
    for (; at < limit; ++at) {
        const std::uint8_t b = bytes[at];
        if (b == OPERAND_SIZE_PREFIX) {
            operand_size = true;
        } else if (one_of(b, REP_PREFIXES, sizeof REP_PREFIXES)) {
            repeated = true;
        } else if (b == LOCK_PREFIX) {
            // `insn` is still all zero here, so `is_port` is false.
            return insn;
        } else if (mode == CodeMode::long64 && is_rex(b)) {
            // Counts only right before the opcode, and changes nothing for
            // port instructions there (REX.W does not make them 64 bits).
        } else if (!one_of(b, OTHER_PREFIXES, sizeof OTHER_PREFIXES)) {
            // The first byte that is no prefix is taken as the opcode. In compat32 code 0x48 lands
            // here too and then matches no form.
            break;
        }
    }
    if (at >= limit) {
        return insn;
    }
    const std::uint8_t opcode = bytes[at];
    for (const Form &form : FORMS) {
        if ((opcode & 0xFE) != form.opcode) {
            continue;
        }
        // Prefixes, opcode and any immediate: 66 E5 80 has `at` 1, so 1 + 1 + 1 = 3. After 14
        // prefixes EC still fits (15), but E4 would need 16 and is turned down.
        const std::size_t length = at + 1 + (form.immediate ? 1 : 0);
        if (length > limit) {
            return insn;
        }
        insn.is_port = true;
        insn.direction = form.out ? PortDirection::out : PortDirection::in;
        // Bit 0 clear wins over the prefix: 66 EC stays 8 bits, 66 ED is 16, ED alone 32.
        insn.width = (opcode & 1) == 0 ? 8 : operand_size ? 16 : 32;
        insn.string = form.string;
        // A REP before plain IN or OUT is dropped here but still counts in `length`, which the
        // tracer adds to RIP.
        insn.repeated = form.string && repeated;
        insn.port_in_dx = form.dx;
        insn.immediate = form.immediate ? bytes[at + 1] : 0;
        insn.length = static_cast<std::uint8_t>(length);
        return insn;
    }
    return insn;
}

bool port_instruction_handled(const PortInstruction &insn, std::uint16_t port, std::uint16_t first,
                              std::uint16_t last)
{
    if (!insn.is_port || insn.string || (insn.width != 8 && insn.width != 16)) {
        return false;
    }
    // The last port touched, in unsigned arithmetic so it cannot wrap: a 16-bit access at 0xFFFF
    // gives 0x10000, above any `last`.
    const unsigned top = port + insn.width / 8u - 1u;
    return port >= first && top <= last;
}

void port_instruction_text(const PortInstruction &insn, char *text, std::size_t size)
{
    if (size == 0) {
        return;
    }
    if (!insn.is_port) {
        std::snprintf(text, size, "(no port instruction)");
        return;
    }
    const bool out = insn.direction == PortDirection::out;
    if (insn.string) {
        const char suffix = insn.width == 8 ? 'b' : insn.width == 16 ? 'w' : 'd';
        std::snprintf(text, size, "%s%s%c", insn.repeated ? "rep " : "", out ? "outs" : "ins",
                      suffix);
        return;
    }
    const char *reg = insn.width == 8 ? "al" : insn.width == 16 ? "ax" : "eax";
    char port[8];
    if (insn.port_in_dx) {
        std::snprintf(port, sizeof port, "dx");
    } else {
        std::snprintf(port, sizeof port, "0x%02x", insn.immediate);
    }
    if (out) {
        std::snprintf(text, size, "out %s, %s", port, reg);
    } else {
        std::snprintf(text, size, "in %s, %s", reg, port);
    }
}
