// The simulated board's state file: one fixed layout, memory-mapped shared by
// the program that drives the board (the console, or any program linking the
// driver on the simulated board) and the tools and tests that set its inputs
// and read its outputs while it runs.
//
// The file outlives every run, like the BIOS data area of a real machine, so
// the relay shadow and the latched relays survive the program that set them.
// Its path comes from TOVRIK_SIM_STATE, else a per-user file on a tmpfs (see
// state_file.h).
//
// Sharing rules: any number of programs map the file at once.  Every field
// that one process writes while another reads it is accessed through
// sim_load / sim_store (atomic, relaxed unless told); the trace rings add
// their own ordering (see SimTraceSlot).  The driver's accesses run under the
// board-wide lock in `sharing`, one whole operation at a time, so the
// registers and the trace counters are only ever changed by one process at a
// time and need no atomic read-modify-write.  The layout is plain
// data with fixed-width fields and no pointers, pinned at compile time below
// SimState: change anything in it and bump SIM_STATE_VERSION, so that an old
// file is refused, not misread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/board_facts.h"
#include "share/board_share.h"
#include "share/relay_state.h"

inline constexpr std::uint32_t SIM_STATE_MAGIC = 0x4D495354u; // "TSIM" in the file
inline constexpr std::uint32_t SIM_STATE_VERSION = 5;

// The tool-settable faults of the simulated board.
enum SimFault : std::uint32_t {
    SIM_FAULT_NONE = 0,
    SIM_FAULT_NO_BOARD = 1,  // nothing answers: reads 0xFF / 0xFFFF, writes ignored,
                             // relays never latch
    SIM_FAULT_ADC_STUCK = 2, // the converter never leaves busy (reads 0x8000)
};
inline constexpr std::uint32_t SIM_FAULT_COUNT = 3;

inline constexpr std::uint32_t SIM_RELAY_MASK = (1u << RELAY_COUNT) - 1u;

// Power-on values.  The control register comes up 0; the relay lines come up
// idle (clock low, latch high), so the first write cannot fake a latch edge;
// the shift register, the outputs and the BIOS data area come up 0.
inline constexpr std::uint8_t SIM_CONTROL_POWER_ON = 0x00;
inline constexpr std::uint8_t SIM_RELAY_LINES_POWER_ON = RELAY_LINE_IDLE;

// A conversion reads busy (0x8000: high byte exactly 0x80) for this many word
// reads after the write that started it, then reads its result.
inline constexpr std::uint8_t SIM_ADC_BUSY_READS = 3;

// The trace ring: the most recent port accesses, oldest overwritten first.
inline constexpr std::uint32_t SIM_TRACE_SLOTS = 4096; // a power of two

enum SimTraceDirection : std::uint8_t { SIM_TRACE_IN = 0, SIM_TRACE_OUT = 1 };

// One port access, packed into one 64-bit word so that it is stored and
// loaded in a single atomic access:
//   bits 0..15 port, 16..23 width in bits (8 or 16), 24..31 direction,
//   32..47 value read or written.
inline constexpr std::uint64_t sim_trace_pack(std::uint16_t port, std::uint8_t width,
                                              SimTraceDirection direction, std::uint16_t value)
{
    return std::uint64_t{port} | (std::uint64_t{width} << 16) | (std::uint64_t{direction} << 24) |
           (std::uint64_t{value} << 32);
}

// A slot of the ring.  `sequence` is 0 while the slot has never been written,
// SIM_TRACE_WRITING while a writer fills it, else the access's sequence number
// (1, 2, 3, ... in the order of the accesses).  Writer: store WRITING, release
// fence, store `access` and `mono_ns`, store the sequence with release.
// Reader: load the sequence (acquire), load the rest, acquire fence, load the
// sequence again; the entry is good when both loads give the same number (a
// seqlock).  `mono_ns` is the time of the driver operation that made the
// access (SimState::operation_mono_ns), 0 for one made outside any.
inline constexpr std::uint64_t SIM_TRACE_WRITING = ~std::uint64_t{0};

struct alignas(8) SimTraceSlot {
    std::uint64_t sequence;
    std::uint64_t access;
    std::uint64_t mono_ns;
};

// The relay ring: only the writes to the relay port, oldest overwritten
// first.  A running console makes millions of accesses a second, so the main
// ring holds well under a millisecond of them, while a relay command is 43
// writes: this ring keeps the last ninety-odd transfers whole.
inline constexpr std::uint32_t SIM_RELAY_TRACE_SLOTS = 4096; // a power of two

// One relay write in one 64-bit word: bits 0..7 the byte written, bits
// 8..63 its sequence number in the main ring, so the two rings merge in the
// order of the accesses.
inline constexpr std::uint64_t sim_relay_pack(std::uint64_t sequence, std::uint8_t value)
{
    return (sequence << 8) | value;
}

// A slot of the relay ring, written and read like a SimTraceSlot; `number`
// counts relay writes (1, 2, 3, ...), 0 while never written, SIM_TRACE_WRITING
// while being filled.  `mono_ns` as in the main ring, so that a transfer the
// main ring no longer holds still has its time.
struct alignas(8) SimRelaySlot {
    std::uint64_t number;
    std::uint64_t write; // sim_relay_pack(sequence, value)
    std::uint64_t mono_ns;
};

struct SimState {
    // Identity, written once when the file is created.
    std::uint32_t magic;   // SIM_STATE_MAGIC
    std::uint32_t version; // SIM_STATE_VERSION
    std::uint32_t size;    // sizeof(SimState): the file's exact size
    std::uint32_t reserved0;

    // The world outside the board, set by tools and tests.
    std::uint32_t inputs;                  // bit n = digital input n
    std::uint16_t counts[ANALOG_CHANNELS]; // converter result of each channel
    std::uint16_t reserved1;
    std::uint32_t fault; // a SimFault

    // Board registers.
    std::uint8_t control;        // control register (port 0x606)
    std::uint8_t input_select;   // group 0..7 shown at port 0x601
    std::uint8_t adc_code;       // code of the current conversion
    std::uint8_t adc_busy_reads; // busy reads left in the current conversion
    std::uint8_t relay_lines;    // last byte driven onto the relay port
    std::uint8_t reserved2[3];
    std::uint32_t relay_shift;   // 20-bit relay shift register
    std::uint32_t relay_outputs; // latched relay outputs, bit n = relay n

    std::uint8_t reserved3[SIM_FILE_RELAY_STATE_OFFSET - 64];

    // The relay state as the real board's driver lays it out
    // (share/relay_state.h), page-aligned, so that a program on that driver
    // under `tovrik-sim run` maps these very fields: the BIOS data area of
    // the simulated machine (segment 0x0040), then the programs using the
    // board, the board-wide lock every driver operation runs under, and the
    // relay control (share/board_share.h).
    std::uint8_t bda[BDA_SIZE];
    alignas(8) BoardShare sharing;

    // Trace ring: the next sequence number to hand out minus one, i.e. the
    // number of accesses recorded so far.  Slot of sequence s: (s - 1) % SLOTS.
    alignas(8) std::uint64_t trace_count;
    // CLOCK_MONOTONIC when the driver operation under way took the board-wide
    // lock, 0 between operations: the simulated platform reads the clock once
    // an operation, and every access the operation makes carries this time
    // into the trace, so that a listing shows when each access was made
    // without a clock read per access.  Written by the lock's holder only.
    std::uint64_t operation_mono_ns;
    SimTraceSlot trace[SIM_TRACE_SLOTS];

    // Relay ring: the number of relay writes recorded so far.  Slot of relay
    // write n: (n - 1) % SIM_RELAY_TRACE_SLOTS.
    alignas(8) std::uint64_t relay_trace_count;
    SimRelaySlot relay_trace[SIM_RELAY_TRACE_SLOTS];
};

// The layout of version 5, as every program mapping the file reads it.  A
// change to SimState that leaves these figures fails to build here; write the
// new figures together with the new SIM_STATE_VERSION.
static_assert(SIM_STATE_VERSION == 5, "the figures below are those of layout version 5");
static_assert(sizeof(SimState) == 202552);
static_assert(offsetof(SimState, magic) == 0 && offsetof(SimState, version) == 4 &&
              offsetof(SimState, size) == 8);
static_assert(offsetof(SimState, inputs) == 16 && offsetof(SimState, counts) == 20 &&
              offsetof(SimState, fault) == 44);
static_assert(offsetof(SimState, control) == 48 && offsetof(SimState, input_select) == 49 &&
              offsetof(SimState, adc_code) == 50 && offsetof(SimState, adc_busy_reads) == 51 &&
              offsetof(SimState, relay_lines) == 52 && offsetof(SimState, relay_shift) == 56 &&
              offsetof(SimState, relay_outputs) == 60);
static_assert(offsetof(SimState, bda) == SIM_FILE_RELAY_STATE_OFFSET &&
              offsetof(SimState, bda) == 4096 && sizeof(SimState::bda) == 256);
static_assert(offsetof(SimState, sharing) == 4352 &&
              offsetof(SimState, sharing) - offsetof(SimState, bda) ==
                  offsetof(BoardRelayState, sharing) &&
              sizeof(BoardShare) == 1568 && offsetof(BoardShare, lock) == 0 &&
              offsetof(BoardShare, control) == 8 && offsetof(BoardShare, users) == 32 &&
              BOARD_USER_SLOTS == 64);
static_assert(SIM_STATE_MAGIC == SIM_FILE_MAGIC);
static_assert(offsetof(SimState, trace_count) == 5920 &&
              offsetof(SimState, operation_mono_ns) == 5928 && offsetof(SimState, trace) == 5936 &&
              sizeof(SimTraceSlot) == 24 && offsetof(SimTraceSlot, access) == 8 &&
              offsetof(SimTraceSlot, mono_ns) == 16);
static_assert(offsetof(SimState, relay_trace_count) == 104240 &&
              offsetof(SimState, relay_trace) == 104248 && sizeof(SimRelaySlot) == 24 &&
              offsetof(SimRelaySlot, write) == 8 && offsetof(SimRelaySlot, mono_ns) == 16);
static_assert(SIM_TRACE_SLOTS == 4096 && SIM_RELAY_TRACE_SLOTS == 4096 && ANALOG_CHANNELS == 11);

// Atomic access to a shared field.  The mapping is writable; a const field
// only says that this reader does not write it, and an atomic load writes
// nothing, so the load drops the const to reach std::atomic_ref.
template <typename T>
inline T sim_load(const T &field, std::memory_order order = std::memory_order_relaxed)
{
    static_assert(std::atomic_ref<T>::is_always_lock_free, "shared between processes");
    return std::atomic_ref<T>(const_cast<T &>(field)).load(order);
}
template <typename T, typename V>
inline void sim_store(T &field, V value, std::memory_order order = std::memory_order_relaxed)
{
    static_assert(std::atomic_ref<T>::is_always_lock_free, "shared between processes");
    std::atomic_ref<T>(field).store(static_cast<T>(value), order);
}
