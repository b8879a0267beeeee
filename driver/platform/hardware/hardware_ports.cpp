// The seven platform operations on a real board: the ports through the
// processor's in and out instructions, the BIOS data area in shared memory.
// Every call is one access; each first passes the gate (board_gate.h).
#include "driver/platform/platform.h"

#include "board/board_facts.h"
#include "board_gate.h"
#include "driver/platform/hardware/cpu_ports.h"

std::uint8_t port_in8(std::uint16_t port)
{
    board_gate();
    return cpu_in8(port);
}

void port_out8(std::uint16_t port, std::uint8_t value)
{
    board_gate();
    cpu_out8(port, value);
}

std::uint16_t port_in16(std::uint16_t port)
{
    board_gate();
    return cpu_in16(port);
}

// Offsets past the 256 bytes of the area read 0 and are not written: the
// mapping ends there.
std::uint8_t bda_read8(std::uint16_t offset)
{
    volatile std::uint8_t *bda = board_bda();
    return offset < BDA_SIZE ? bda[offset] : 0;
}

std::uint16_t bda_read16(std::uint16_t offset)
{
    volatile std::uint8_t *bda = board_bda();
    if (offset >= BDA_SIZE - 1)
        return 0;
    // x86 is little-endian, so one aligned 16-bit load is low byte first.
    if (offset % 2 == 0)
        return *reinterpret_cast<volatile std::uint16_t *>(bda + offset);
    return static_cast<std::uint16_t>(bda[offset] | bda[offset + 1] << 8);
}

void bda_write8(std::uint16_t offset, std::uint8_t value)
{
    volatile std::uint8_t *bda = board_bda();
    if (offset < BDA_SIZE)
        bda[offset] = value;
}

void bda_write16(std::uint16_t offset, std::uint16_t value)
{
    volatile std::uint8_t *bda = board_bda();
    if (offset >= BDA_SIZE - 1)
        return;
    if (offset % 2 == 0) {
        *reinterpret_cast<volatile std::uint16_t *>(bda + offset) = value;
    } else {
        bda[offset] = static_cast<std::uint8_t>(value);
        bda[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
}
