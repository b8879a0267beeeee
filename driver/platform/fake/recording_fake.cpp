/*
 * Answers the driver's platform calls from memory, so that its traffic can be checked without
 * hardware. The port and BIOS-data-area functions near the end advance one shared counter, work on
 * the scripts or the byte array and append a record; the functions in namespace fake prepare that
 * state and read the records back. Lock calls go to a list of their own, tied to the accesses by
 * position. The state is global and carries over between tests until reset is called.
 */
#include "driver/platform/fake/recording_fake.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <map>

#include <tovrik.h>

#include "driver/platform/board_claim.h"
#include "driver/platform/board_sharing.h"
#include "driver/platform/platform.h"

namespace fake
{
namespace
{

struct Script {
    std::vector<std::uint16_t> values;
    // Index of the value the next read returns; it stops at the last one, which is how that value
    // repeats.
    std::size_t next = 0;
};

std::vector<Access> g_accesses;
std::map<std::uint16_t, Script> g_scripts;
std::array<std::uint8_t, 256> g_bda{};
std::size_t g_unplug_from = SIZE_MAX;
std::size_t g_lose_from = SIZE_MAX;
// Numbers port and BIOS-data-area accesses since reset. Kept apart from g_accesses.size(), because
// clear_accesses empties the list and must not shift the points set by unplug_from and lose_from.
std::size_t g_count = 0;
std::vector<LockEvent> g_lock_events;
bool g_locked = false;
bool g_control_elsewhere = false;

bool unplugged()
{
    // The post-increment compares the number of the current access: after unplug_from(2), accesses
    // 0 and 1 still give false and access 2 gives true.
    return g_count++ >= std::min(g_unplug_from, g_lose_from);
}

std::uint16_t next_read(std::uint16_t port, std::uint16_t empty)
{
    // Called before the script is looked at, so that a read of a port without one is counted too.
    const bool absent = unplugged();
    auto found = g_scripts.find(port);
    if (absent || found == g_scripts.end() || found->second.values.empty()) {
        return empty;
    }
    Script &s = found->second;
    const std::uint16_t v = s.values[s.next];
    if (s.next + 1 < s.values.size()) {
        ++s.next;
    }
    return v;
}

const char *name(Op op)
{
    switch (op) {
    case Op::In8:
        return "in8";
    case Op::Out8:
        return "out8";
    case Op::In16:
        return "in16";
    case Op::BdaRead8:
        return "bda_read8";
    case Op::BdaRead16:
        return "bda_read16";
    case Op::BdaWrite8:
        return "bda_write8";
    case Op::BdaWrite16:
        return "bda_write16";
    }
    return "?";
}

} // namespace

void reset()
{
    g_accesses.clear();
    g_scripts.clear();
    g_bda.fill(0);
    g_unplug_from = SIZE_MAX;
    g_lose_from = SIZE_MAX;
    g_count = 0;
    g_lock_events.clear();
    g_locked = false;
    g_control_elsewhere = false;
}

const std::vector<LockEvent> &lock_events()
{
    return g_lock_events;
}

bool locked()
{
    return g_locked;
}

void control_elsewhere(bool held)
{
    g_control_elsewhere = held;
}

// Replaces any earlier script of the port and starts at its first value; an empty list makes the
// port read as an empty slot.
void script(std::uint16_t port, std::vector<std::uint16_t> values)
{
    g_scripts[port] = Script{std::move(values), 0};
}

void unplug_from(std::size_t n)
{
    g_unplug_from = n;
}

void lose_from(std::size_t n)
{
    g_lose_from = n;
}

// Bytes changed through this pointer are neither counted nor recorded.
std::uint8_t *bda()
{
    return g_bda.data();
}

const std::vector<Access> &accesses()
{
    return g_accesses;
}

void clear_accesses()
{
    g_accesses.clear();
}

std::vector<std::uint8_t> writes_to(std::uint16_t port)
{
    std::vector<std::uint8_t> out;
    for (const Access &a : g_accesses) {
        if (a.op == Op::Out8 && a.where == port) {
            out.push_back(static_cast<std::uint8_t>(a.value));
        }
    }
    return out;
}

std::size_t reads_of(std::uint16_t port)
{
    std::size_t n = 0;
    for (const Access &a : g_accesses) {
        n += (a.op == Op::In8 || a.op == Op::In16) && a.where == port;
    }
    return n;
}

std::string describe(const std::vector<Access> &list)
{
    std::string out;
    char line[64];
    for (const Access &a : list) {
        std::snprintf(line, sizeof line, "%s 0x%03x 0x%02x\n", name(a.op), a.where, a.value);
        out += line;
    }
    return out;
}

} // namespace fake

using fake::Access;
using fake::Op;

std::uint8_t port_in8(std::uint16_t port)
{
    // A scripted value above 0xFF is cut to its low byte before it is recorded, so the record
    // matches what the caller got.
    const auto v = static_cast<std::uint8_t>(fake::next_read(port, 0xFF));
    fake::g_accesses.push_back({Op::In8, port, v});
    return v;
}

void port_out8(std::uint16_t port, std::uint8_t value)
{
    // Called for the count alone; a write to a pulled board is still recorded.
    fake::unplugged();
    fake::g_accesses.push_back({Op::Out8, port, value});
}

std::uint16_t port_in16(std::uint16_t port)
{
    const std::uint16_t v = fake::next_read(port, 0xFFFF);
    fake::g_accesses.push_back({Op::In16, port, v});
    return v;
}

std::uint8_t bda_read8(std::uint16_t offset)
{
    // Advances the count but does not test for a pulled board: these bytes belong to the machine,
    // so they stay readable.
    fake::g_count++;
    const std::uint8_t v = fake::g_bda.at(offset);
    fake::g_accesses.push_back({Op::BdaRead8, offset, v});
    return v;
}

std::uint16_t bda_read16(std::uint16_t offset)
{
    fake::g_count++;
    // Low byte first: 0x34 at offset and 0x12 after it read as 0x1234. at() throws when either
    // byte lies beyond the 256.
    const auto v =
        static_cast<std::uint16_t>(fake::g_bda.at(offset) | fake::g_bda.at(offset + 1u) << 8);
    fake::g_accesses.push_back({Op::BdaRead16, offset, v});
    return v;
}

void bda_write8(std::uint16_t offset, std::uint8_t value)
{
    fake::g_count++;
    fake::g_bda.at(offset) = value;
    fake::g_accesses.push_back({Op::BdaWrite8, offset, value});
}

void bda_write16(std::uint16_t offset, std::uint16_t value)
{
    fake::g_count++;
    fake::g_bda.at(offset) = static_cast<std::uint8_t>(value & 0xFF);
    fake::g_bda.at(offset + 1u) = static_cast<std::uint8_t>(value >> 8);
    fake::g_accesses.push_back({Op::BdaWrite16, offset, value});
}

int board_claim(char *, std::size_t)
{
    return 0;
}

void board_release(void) {}

// The fake lives nowhere: it names itself and keeps no file.
int board_where(int what, char *text, std::size_t size)
{
    std::snprintf(text, size, "%s", what == TOVRIK_PLACE_BOARD ? "recording fake" : "");
    if (what == TOVRIK_PLACE_BOARD || what == TOVRIK_PLACE_WHERE || what == TOVRIK_PLACE_STATE) {
        return 0;
    }
    return what >= TOVRIK_PLACE_FILE ? ENOENT : EINVAL;
}

// A second take without a give in between would deadlock a real board:
// recorded as it is, for the tests to see.
bool board_lock(void)
{
    fake::g_lock_events.push_back({true, fake::g_accesses.size()});
    fake::g_locked = true;
    return true;
}

bool board_lock_relays(void)
{
    // A refusal leaves no lock event and does not change the held state.
    if (fake::g_control_elsewhere) {
        return false;
    }
    board_lock();
    return true;
}

void board_unlock(void)
{
    fake::g_lock_events.push_back({false, fake::g_accesses.size()});
    fake::g_locked = false;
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

int board_lost(char *message, std::size_t size)
{
    // After lose_from(2) the loss shows as soon as accesses 0 and 1 are done, before a third is
    // tried; unplug_from has no effect here.
    if (fake::g_count < fake::g_lose_from) {
        return 0;
    }
    if (message != nullptr && size > 0) {
        std::snprintf(message, size, "the fake board was lost");
    }
    return ESTALE;
}
