// The tests' recording fake of the board and the BIOS data area.
//
// Every platform access is recorded in order.  Port reads are answered from
// a per-port script of values; when a port's script runs out its last value
// repeats, and a port without a script reads 0xFF (0xFFFF for 16 bits), as an
// empty slot does.  The fake can also be told to pull the board from the Nth
// access on, after which every read answers as an empty slot, or to lose it
// there, which board_lost tells too.  The board lock (board_sharing.h) is
// recorded on its own, never among the accesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fake
{

enum class Op { In8, Out8, In16, BdaRead8, BdaRead16, BdaWrite8, BdaWrite16 };

struct Access {
    Op op;
    std::uint16_t where; // port or BIOS-data-area offset
    std::uint16_t value; // value read or written
    bool operator==(const Access &) const = default;
};

// Forgets all records, scripts and failures; zero-fills the BIOS data area.
void reset();

// Reads from `port` answer these values in order, the last one repeating.
void script(std::uint16_t port, std::vector<std::uint16_t> values);

// From the `n`th access on (counting from 0 after reset), reads answer as an
// empty slot would; the accesses are still recorded.
void unplug_from(std::size_t n);

// From the `n`th access on the board is lost, as a simulated board whose
// state file was cut: reads answer as an empty slot and board_lost answers
// ESTALE with the reason "the fake board was lost".
void lose_from(std::size_t n);

// The 256-byte BIOS data area that the bda_ operations read and write.
std::uint8_t *bda();

const std::vector<Access> &accesses();
void clear_accesses();

// The values written to `port` by port_out8, in order.
std::vector<std::uint8_t> writes_to(std::uint16_t port);

// How many reads of any width went to `port`.
std::size_t reads_of(std::uint16_t port);

// The board-wide lock, recorded apart from the accesses so that the traffic
// stays what the operations define: each entry is the number of accesses
// in accesses() when the lock was taken or given back.  The fake can
// also play another program holding relay control.
struct LockEvent {
    bool taken; // false: given back
    std::size_t at;
    bool operator==(const LockEvent &) const = default;
};
const std::vector<LockEvent> &lock_events();
// Whether the lock is held now.
bool locked();
// While true, board_lock_relays refuses as under another's relay control.
void control_elsewhere(bool held);

// One line per access, for failure messages ("out8 0x604 0x0c").
std::string describe(const std::vector<Access> &list);

// Access constructors for expectations.
inline Access in8(std::uint16_t port, std::uint16_t v)
{
    return {Op::In8, port, v};
}
inline Access out8(std::uint16_t port, std::uint16_t v)
{
    return {Op::Out8, port, v};
}
inline Access in16(std::uint16_t port, std::uint16_t v)
{
    return {Op::In16, port, v};
}

} // namespace fake
