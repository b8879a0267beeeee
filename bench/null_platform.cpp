// The null platform: a board that answers every read at once and ignores
// every write, so that a benchmark measures the driver's own cost and the
// count of its accesses, with no bus or simulator behind them.
//
// Reads answer as an idle board: all digital inputs 0, the control register
// 0, and the converter finished with a reading of 1638 counts (2.000 V, a
// real temperature on channel 10).  The BIOS data area is plain memory, so
// the relay shadow's read-modify-write works as on the machine.
#include "access_count.h"
#include "board/board_facts.h"
#include "driver/platform/board_claim.h"
#include "driver/platform/board_sharing.h"

#include "driver/platform/platform.h"
#include <atomic>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace
{

constexpr std::uint16_t FINISHED_READING = 1638;

AccessCount counted{};
std::uint8_t bios_data_area[BDA_SIZE];

std::uint8_t bda_byte(std::uint16_t offset)
{
    return bios_data_area[offset % BDA_SIZE];
}

} // namespace

AccessCount access_count(void)
{
    return counted;
}

std::uint8_t port_in8(std::uint16_t)
{
    ++counted.port;
    return 0;
}

void port_out8(std::uint16_t, std::uint8_t)
{
    ++counted.port;
}

std::uint16_t port_in16(std::uint16_t)
{
    ++counted.port;
    return FINISHED_READING;
}

std::uint8_t bda_read8(std::uint16_t offset)
{
    ++counted.bda;
    return bda_byte(offset);
}

std::uint16_t bda_read16(std::uint16_t offset)
{
    ++counted.bda;
    return static_cast<std::uint16_t>(bda_byte(offset) |
                                      bda_byte(static_cast<std::uint16_t>(offset + 1)) << 8);
}

void bda_write8(std::uint16_t offset, std::uint8_t value)
{
    ++counted.bda;
    bios_data_area[offset % BDA_SIZE] = value;
}

void bda_write16(std::uint16_t offset, std::uint16_t value)
{
    ++counted.bda;
    bios_data_area[offset % BDA_SIZE] = static_cast<std::uint8_t>(value);
    bios_data_area[(offset + 1) % BDA_SIZE] = static_cast<std::uint8_t>(value >> 8);
}

// Nothing to claim: no other program can hold a board that is not there.
int board_claim(char *, std::size_t)
{
    return 0;
}

void board_release(void) {}

int board_where(int, char *text, std::size_t size)
{
    std::snprintf(text, size, "%s", "");
    return EINVAL;
}

// One program on a board that is not there: the lock is never contended, so
// it is only the compiler's barrier around the operation.
bool board_lock(void)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
}

bool board_lock_relays(void)
{
    return board_lock();
}

void board_unlock(void)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool board_lock_for(long)
{
    return board_lock();
}

void board_unlock_for(bool took)
{
    if (took) {
        board_unlock();
    }
}

int board_holder(int *state, long *pid, char *name, std::size_t size)
{
    *state = 0;
    *pid = 0;
    std::snprintf(name, size, "%s", "");
    return 0;
}

void board_wait_calls(const BoardWaitCalls *) {}

int board_users(std::size_t *count, std::int32_t *, char *, std::size_t, std::size_t)
{
    *count = 0;
    return 0;
}

int board_control_take(char *, std::size_t)
{
    return 0;
}

void board_control_give(void) {}

int board_control_other(long *pid, char *, std::size_t)
{
    *pid = 0;
    return 0;
}

int board_lost(char *, std::size_t)
{
    return 0;
}
