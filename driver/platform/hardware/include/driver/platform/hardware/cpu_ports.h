// The processor's in and out instructions, one instruction per call.  Only
// hardware_ports.cpp calls these, and only once the board has been claimed.
#pragma once

#include <cstdint>

std::uint8_t cpu_in8(std::uint16_t port);
void cpu_out8(std::uint16_t port, std::uint8_t value);
std::uint16_t cpu_in16(std::uint16_t port);
