#include "port_access.h"

#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"

namespace
{

std::uint64_t carried_out(const PortInstruction &insn, std::uint16_t port, std::uint64_t rax)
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

} // namespace

std::uint64_t carry_out_port_instruction(const PortInstruction &insn, std::uint16_t port,
                                         std::uint64_t rax, long pid)
{
    // Inside the program's own driver operation, under the lock it holds
    // (the run gives its driver the simulated board's lock); else one
    // operation of its own, as a driver operation is: never inside another
    // program's operation, and timed in the trace.
    const bool took = board_lock_for(pid);
    const std::uint64_t result = carried_out(insn, port, rax);
    board_unlock_for(took);
    return result;
}
