// Counts the driver's platform accesses on their way to a platform that does
// not count them itself (the simulated board).  The link wraps the seven
// platform operations (ld --wrap, see CMakeLists.txt): the driver's calls land
// here and go on to the platform unchanged, one call for one call.
#include "access_count.h"

#include <cstdint>

namespace
{
AccessCount counted{};
}

AccessCount access_count(void)
{
    return counted;
}

// The linker names the platform's own definitions __real_<symbol>; the
// symbols are the plain C names of the operations in platform.h.
std::uint8_t real_port_in8(std::uint16_t) __asm__("__real_port_in8");
void real_port_out8(std::uint16_t, std::uint8_t) __asm__("__real_port_out8");
std::uint16_t real_port_in16(std::uint16_t) __asm__("__real_port_in16");
std::uint8_t real_bda_read8(std::uint16_t) __asm__("__real_bda_read8");
std::uint16_t real_bda_read16(std::uint16_t) __asm__("__real_bda_read16");
void real_bda_write8(std::uint16_t, std::uint8_t) __asm__("__real_bda_write8");
void real_bda_write16(std::uint16_t, std::uint16_t) __asm__("__real_bda_write16");

std::uint8_t counted_port_in8(std::uint16_t port) __asm__("__wrap_port_in8");
void counted_port_out8(std::uint16_t port, std::uint8_t value) __asm__("__wrap_port_out8");
std::uint16_t counted_port_in16(std::uint16_t port) __asm__("__wrap_port_in16");
std::uint8_t counted_bda_read8(std::uint16_t offset) __asm__("__wrap_bda_read8");
std::uint16_t counted_bda_read16(std::uint16_t offset) __asm__("__wrap_bda_read16");
void counted_bda_write8(std::uint16_t offset, std::uint8_t value) __asm__("__wrap_bda_write8");
void counted_bda_write16(std::uint16_t offset, std::uint16_t value) __asm__("__wrap_bda_write16");

std::uint8_t counted_port_in8(std::uint16_t port)
{
    ++counted.port;
    return real_port_in8(port);
}

void counted_port_out8(std::uint16_t port, std::uint8_t value)
{
    ++counted.port;
    real_port_out8(port, value);
}

std::uint16_t counted_port_in16(std::uint16_t port)
{
    ++counted.port;
    return real_port_in16(port);
}

std::uint8_t counted_bda_read8(std::uint16_t offset)
{
    ++counted.bda;
    return real_bda_read8(offset);
}

std::uint16_t counted_bda_read16(std::uint16_t offset)
{
    ++counted.bda;
    return real_bda_read16(offset);
}

void counted_bda_write8(std::uint16_t offset, std::uint8_t value)
{
    ++counted.bda;
    real_bda_write8(offset, value);
}

void counted_bda_write16(std::uint16_t offset, std::uint16_t value)
{
    ++counted.bda;
    real_bda_write16(offset, value);
}
