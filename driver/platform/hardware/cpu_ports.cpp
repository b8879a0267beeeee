#include "driver/platform/hardware/cpu_ports.h"

std::uint8_t cpu_in8(std::uint16_t port)
{
    std::uint8_t value;
    __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void cpu_out8(std::uint16_t port, std::uint8_t value)
{
    __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

// One 16-bit bus access: the low byte from `port`, the high byte from port + 1.
std::uint16_t cpu_in16(std::uint16_t port)
{
    std::uint16_t value;
    __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}
