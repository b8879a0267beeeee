#include "trap/port_access.h"

#include "driver/platform/platform.h"

std::uint64_t carry_out_port_instruction(const PortInstruction &insn, std::uint16_t port,
                                         std::uint64_t rax)
{
    if (insn.direction == PortDirection::in) {
        if (insn.width == 8) {
            return (rax & ~std::uint64_t{0xFF}) | port_in8(port);
        }
        return (rax & ~std::uint64_t{0xFFFF}) | port_in16(port);
    }
    port_out8(port, static_cast<std::uint8_t>(rax));
    if (insn.width == 16) {
        port_out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(rax >> 8));
    }
    return rax;
}
