// The real board's driver library with stand-ins for the two sources that
// reach the system: made-up answers to the claim's requests, and port
// instructions that only record the port of each write.  A program under
// test (the Python module) loads it in place of libtovrik.so.1 and reads the
// record through the stand_in_ calls.
#include <cstddef>
#include <cstdint>

#include "driver/platform/board_claim.h"
#include "driver/platform/hardware/claim_sequence.h"
#include "driver/platform/hardware/cpu_ports.h"
#include "driver/platform/hardware/made_up_system.h"

namespace
{

made_up::TestPlaces places;

constexpr std::size_t RECORDED_WRITES = 4096;
std::uint16_t ports_written[RECORDED_WRITES];
std::size_t writes = 0;

} // namespace

const ClaimOps system_claim_ops = made_up::ops(&places.names);

std::uint8_t cpu_in8(std::uint16_t)
{
    return 0;
}

void cpu_out8(std::uint16_t port, std::uint8_t)
{
    if (writes < RECORDED_WRITES) {
        ports_written[writes] = port;
    }
    ++writes;
}

std::uint16_t cpu_in16(std::uint16_t)
{
    return 0; // converter finished, count 0
}

// Exported by name: the library is built with hidden symbols by default.
#define STAND_IN_CALL extern "C" __attribute__((visibility("default")))

// Makes the claim's places in a folder of its own and forgets every write
// recorded so far; 0 when the folder cannot be made.
STAND_IN_CALL int stand_in_begin(void)
{
    writes = 0;
    return places.make("tovrik-stand-in") ? 1 : 0;
}

// Removes the folder of stand_in_begin.
STAND_IN_CALL void stand_in_end(void)
{
    places.remove();
}

// Copies the ports of the first `room` writes into `ports`; the number of
// writes since stand_in_begin.
STAND_IN_CALL std::size_t stand_in_ports_written(std::uint16_t *ports, std::size_t room)
{
    for (std::size_t n = 0; n < room && n < writes && n < RECORDED_WRITES; ++n) {
        ports[n] = ports_written[n];
    }
    return writes;
}
