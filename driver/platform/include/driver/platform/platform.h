// The seven operations through which the driver reaches the board and the
// BIOS data area.  Each platform (real board, simulated board, the tests'
// recording fake) provides its own source for them; the build picks one when
// linking.
//
// Contract: every call is exactly one access, made at the moment of the call
// and in the order of the calls; nothing is cached, combined, repeated or
// left out.  The four bytes at BIOS-data-area offsets 0xB0..0xB3 keep their
// content across program runs and are shared by every program using the driver.
//
// C linkage: the symbols carry the operations' plain names, so that a layer
// between the driver and a platform (the benchmarks' counting layer) can
// wrap them at link time.
#pragma once

#include <cstdint>

extern "C" {

std::uint8_t port_in8(std::uint16_t port);
void port_out8(std::uint16_t port, std::uint8_t value);
// One 16-bit access: the low byte from `port`, the high byte from `port + 1`.
std::uint16_t port_in16(std::uint16_t port);

std::uint8_t bda_read8(std::uint16_t offset);
// Little-endian: low byte at `offset`, high byte at `offset + 1`.
std::uint16_t bda_read16(std::uint16_t offset);
void bda_write8(std::uint16_t offset, std::uint8_t value);
void bda_write16(std::uint16_t offset, std::uint16_t value);

} // extern "C"
