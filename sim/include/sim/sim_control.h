// Control of the simulated board for tools and tests (target
// tovrik_sim_control).  The driver never includes this header.
//
// A SimBoard maps one state file and works on it while a console or any other
// program drives the same board: every change is a few atomic stores into the
// shared mapping, seen by the board's next access.
//
// Errors are returned, never thrown: a SimStatus with an errno-style code and
// a one-line message (no trailing newline) that names the state file.  Tools
// print the message and pick the exit status (bad arguments 2, other
// failures 1).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_state.h"

namespace sim
{

struct SimStatus {
    int code = 0; // 0, or an errno value
    std::string message;
    bool ok() const { return code == 0; }
};

enum class Fault : std::uint32_t {
    none = SIM_FAULT_NONE,
    no_board = SIM_FAULT_NO_BOARD,
    adc_stuck = SIM_FAULT_ADC_STUCK,
};

// The values a channel is set to, as the panel and the C calls name them in
// a refusal: ANALOG_VALUE_WORDS after a count that does not fit, volts_span()
// after volts that do not ("-40.010V..40.009V (a count -32768..32767 at 819
// counts per volt)").
inline constexpr const char *ANALOG_VALUE_WORDS =
    "(-32768..32767, 0x0000..0xFFFF, or volts with a V suffix)";
std::string volts_span();

// "none", "no-board", "adc-stuck" (the tool's words); parse_fault returns
// false for anything else.
const char *fault_name(Fault fault);
bool parse_fault(std::string_view word, Fault *fault);

// What a technician sees of the board at one moment.
struct Snapshot {
    std::uint32_t inputs = 0;                            // bit n = digital input n
    std::array<std::uint16_t, ANALOG_CHANNELS> counts{}; // tool-set channel counts
    std::uint32_t relay_outputs = 0;   // relays as the board latched them, bit n = relay n
    std::uint8_t control = 0;          // control register
    std::uint16_t relay_shadow_lo = 0; // BIOS data area 0xB0..0xB1
    std::uint8_t relay_shadow_hi = 0;  // BIOS data area 0xB2
    std::uint8_t relay_shift_busy = 0; // BIOS data area 0xB3
    Fault fault = Fault::none;
    std::vector<BoardUser> users; // the programs using the board (pid, command name)
    BoardHolder lock{BoardHolderState::free, 0, {}}; // the board-wide lock's holder, if any
    bool used_by(long pid) const
    {
        for (const BoardUser &user : users) {
            if (user.pid == pid) {
                return true;
            }
        }
        return false;
    }
};

struct TraceEntry {
    std::uint64_t sequence = 0; // 1, 2, 3, ... in the order of the accesses
    std::uint16_t port = 0;
    std::uint8_t width = 8;  // 8 or 16 bits
    bool write = false;      // false: a read
    std::uint16_t value = 0; // value read or written
    // CLOCK_MONOTONIC when the driver operation that made it took the board,
    // 0 for an access made outside any operation.
    std::uint64_t mono_ns = 0;
};

struct TraceRead {
    std::vector<TraceEntry> entries; // in order of sequence
    std::uint64_t next = 1;          // pass this as `from` to read on from here
    std::uint64_t missed = 0;        // accesses from `from` on that the ring had already dropped
};

// The state file a program uses: $TOVRIK_SIM_STATE when set and not empty,
// else default_state_path().
std::string state_path_from_env();
// $XDG_RUNTIME_DIR/tovrik-sim.state when that is a directory owned by this
// user, else /dev/shm/tovrik-sim-<uid>.state.
std::string default_state_path();

enum class OpenMode {
    existing, // the file must exist (a check that makes nothing)
    create,   // create it in power-on state when missing, as the console does
};

class SimBoard
{
  public:
    SimBoard() = default;
    ~SimBoard();
    SimBoard(const SimBoard &) = delete;
    SimBoard &operator=(const SimBoard &) = delete;
    SimBoard(SimBoard &&other) noexcept;
    SimBoard &operator=(SimBoard &&other) noexcept;

    // Maps the state file at `path`.  Refuses a symbolic link, a file owned
    // by another user, of the wrong size, magic or version.  A file cut short
    // under this program then reads zeros instead of ending it with SIGBUS
    // (see sim/state_file_watch.h), and check() says so.
    SimStatus open(const std::string &path, OpenMode mode);
    bool is_open() const { return state_ != nullptr; }
    const std::string &path() const { return path_; }

    // Tool-set inputs.  Out-of-range numbers give EINVAL and change nothing.
    SimStatus set_input(unsigned input, bool on);
    void set_inputs(std::uint32_t bits);
    SimStatus set_count(unsigned channel, std::uint16_t count);
    void set_fault(Fault fault);
    Fault fault() const;

    // A fresh board and BIOS data area as after power-on: inputs, counts and
    // fault back to 0 / none, registers, relays and the BIOS data area
    // cleared, all under the board-wide lock, between two operations of the
    // programs using the board.  Their entries, the relay control and the
    // trace's numbering carry on; the tool itself enters nothing.
    void reset();
    // reset --force: the same, but a lock that stays held for a second (its
    // holder stopped inside an operation) is not waited for: the board is
    // powered up under the holder, and the holder returned (state free when
    // the lock was had).
    BoardHolder reset_forced();

    // The board-wide lock, as a driver operation takes it (tests use it to
    // stand for an operation in progress).
    void lock();
    void unlock();

    Snapshot snapshot() const;

    // The recorded accesses with sequence >= from that the ring still holds.
    TraceRead trace_from(std::uint64_t from) const;

    // The relay-port writes from relay write number `from` on (1 is the first
    // ever) that the relay ring still holds.  Here `from`, `next` and `missed`
    // count relay writes only; each entry's `sequence` is its number among
    // all accesses, as in trace_from, so the two merge in order.
    TraceRead relay_trace_from(std::uint64_t from) const;

    // Whether the file is still whole and still the one at path(): an error
    // with a one-line message when it was cut short, removed or replaced.
    SimStatus check() const;

    // The raw mapping, for tests that look at a register.
    SimState *state() const { return state_; }

  private:
    void close();
    std::string path_;
    int fd_ = -1;
    SimState *state_ = nullptr;
};

} // namespace sim
