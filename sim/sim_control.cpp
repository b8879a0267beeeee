// Control of the simulated board for tools and tests, over the shared state.
#include "sim/sim_control.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

#include "board/board_facts.h"
#include "sim/board_model.h"
#include "sim/state_file.h"
#include "sim/state_file_watch.h"

namespace sim
{

namespace
{

constexpr std::size_t MESSAGE_SIZE = STATE_FILE_MESSAGE_SIZE;

SimStatus out_of_range(const char *what, unsigned value, unsigned last)
{
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof message, "%s %u is out of range 0..%u", what, value, last);
    return {EINVAL, message};
}

const std::uint64_t &slot_number(const SimTraceSlot &slot)
{
    return slot.sequence;
}
const std::uint64_t &slot_number(const SimRelaySlot &slot)
{
    return slot.number;
}

// What a look finds in one slot of a ring.
enum class SlotState {
    whole,       // the access it was read for, read whole
    in_progress, // handed out but not yet written: read it next time
    lapped,      // overwritten by a newer access, or being overwritten
};

// Looks taken before a listing settles for "all overtaken": only a reader
// held off the processor for a whole lap of the ring at the wrong moment
// loses a look, and a failed look costs one slot.
constexpr int OVERTAKEN_LOOKS = 1000;

// One look at slots `from` on of a ring (slot of number n: (n - 1) % slots)
// whose first field is its seqlock number; `decode` loads the rest of a
// slot.  The newest slot is read first: a writer that laps the ring
// overwrites the oldest slots first, so a reader that moves away from it
// keeps the newest run whole, where one that follows behind it could lose
// every slot to it.  `overtaken` tells whether slots were lost to the writer
// during the look (not counting those dropped before it began).
template <typename Slot, typename Decode>
TraceRead look_at_ring(const Slot *ring, std::uint32_t slots, const std::uint64_t &count_field,
                       std::uint64_t from, Decode decode, bool &overtaken)
{
    TraceRead read;
    overtaken = false;
    const std::uint64_t count = sim_load(count_field, std::memory_order_acquire);
    const std::uint64_t oldest = count > slots ? count - slots + 1 : 1;
    std::uint64_t lowest = from;
    if (lowest < oldest) {
        read.missed = oldest - lowest;
        lowest = oldest;
    }
    std::uint64_t top = count; // the newest number this look hands out
    // Gathered newest first, turned round at the end.
    read.entries.reserve(count >= lowest ? count - lowest + 1 : 0);
    for (std::uint64_t number = count; number >= lowest; --number) {
        const Slot &slot = ring[(number - 1) & (slots - 1)];
        const std::uint64_t before = sim_load(slot_number(slot), std::memory_order_acquire);
        const TraceEntry entry = decode(slot, number);
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint64_t after = sim_load(slot_number(slot));
        SlotState found = SlotState::whole;
        if (before == SIM_TRACE_WRITING) {
            found = sim_load(count_field, std::memory_order_acquire) >= number + slots
                        ? SlotState::lapped
                        : SlotState::in_progress;
        } else if (before < number) {
            found = SlotState::in_progress;
        } else if (before != number || after != number) {
            found = SlotState::lapped;
        }
        if (found == SlotState::in_progress) {
            // It and everything after it wait for the next look, so that
            // what a look hands out has no holes.
            top = number - 1;
            read.entries.clear();
            continue;
        }
        if (found == SlotState::lapped) {
            // The writer laps in order: every older slot is gone as well.
            read.missed += number - lowest + 1;
            overtaken = true;
            break;
        }
        read.entries.push_back(entry);
    }
    std::reverse(read.entries.begin(), read.entries.end());
    read.next = std::max(top + 1, from);
    return read;
}

// Reads slots `from` on of a ring.  A look the writer overtook before it
// got a single slot is taken again, so that a listing of a board driven
// flat out is never empty.
template <typename Slot, typename Decode>
TraceRead read_ring(const Slot *ring, std::uint32_t slots, const std::uint64_t &count_field,
                    std::uint64_t from, Decode decode)
{
    if (from == 0) {
        from = 1;
    }
    bool overtaken = false;
    TraceRead read = look_at_ring(ring, slots, count_field, from, decode, overtaken);
    for (int look = 1; look < OVERTAKEN_LOOKS && overtaken && read.entries.empty(); ++look) {
        read = look_at_ring(ring, slots, count_field, from, decode, overtaken);
    }
    return read;
}

} // namespace

std::string volts_span()
{
    // The volts the signed count reaches.
    const double per_volt = static_cast<double>(COUNTS_PER_VOLT);
    char text[96];
    std::snprintf(text, sizeof text, "%.3fV..%.3fV (a count %d..%d at %d counts per volt)",
                  INT16_MIN / per_volt, INT16_MAX / per_volt, INT16_MIN, INT16_MAX,
                  static_cast<int>(COUNTS_PER_VOLT));
    return text;
}

const char *fault_name(Fault fault)
{
    switch (fault) {
    case Fault::none:
        return "none";
    case Fault::no_board:
        return "no-board";
    case Fault::adc_stuck:
        return "adc-stuck";
    }
    return "unknown";
}

bool parse_fault(std::string_view word, Fault *fault)
{
    for (Fault candidate : {Fault::none, Fault::no_board, Fault::adc_stuck}) {
        if (word == fault_name(candidate)) {
            *fault = candidate;
            return true;
        }
    }
    return false;
}

std::string default_state_path()
{
    char path[STATE_FILE_PATH_SIZE];
    char message[MESSAGE_SIZE];
    if (state_file_default_path(path, sizeof path, message, sizeof message) != 0) {
        return {};
    }
    return path;
}

std::string state_path_from_env()
{
    char path[STATE_FILE_PATH_SIZE];
    char message[MESSAGE_SIZE];
    if (state_file_env_path(path, sizeof path, message, sizeof message) != 0) {
        return {};
    }
    return path;
}

SimBoard::~SimBoard()
{
    close();
}

SimBoard::SimBoard(SimBoard &&other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, nullptr))
{
}

SimBoard &SimBoard::operator=(SimBoard &&other) noexcept
{
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

void SimBoard::close()
{
    if (state_ != nullptr) {
        board_share_unfile(&state_->sharing);
    }
    StateFile file{fd_, state_};
    state_file_close(&file);
    fd_ = -1;
    state_ = nullptr;
}

SimStatus SimBoard::open(const std::string &path, OpenMode mode)
{
    close();
    if (path.empty()) {
        return {EINVAL, "no simulated board state file path"};
    }
    StateFile file = STATE_FILE_CLOSED;
    char message[MESSAGE_SIZE];
    const int result =
        state_file_open(path.c_str(), mode == OpenMode::create, &file, message, sizeof message);
    if (result != 0) {
        return {result, message};
    }
    path_ = path;
    fd_ = file.fd;
    state_ = file.state;
    state_file_watch_faults(&file);
    // Other programs' marks are read through the file (share/board_share.h).
    board_share_file(&state_->sharing, fd_, static_cast<long>(offsetof(SimState, sharing)));
    return {};
}

SimStatus SimBoard::check() const
{
    const StateFile file{fd_, state_};
    char message[MESSAGE_SIZE];
    const int result = state_file_check(&file, path_.c_str(), message, sizeof message);
    if (result != 0) {
        return {result, message};
    }
    return {};
}

SimStatus SimBoard::set_input(unsigned input, bool on)
{
    if (input >= DIGITAL_INPUTS) {
        return out_of_range("input", input, DIGITAL_INPUTS - 1);
    }
    const std::uint32_t bit = 1u << input;
    if (on) {
        std::atomic_ref(state_->inputs).fetch_or(bit, std::memory_order_relaxed);
    } else {
        std::atomic_ref(state_->inputs).fetch_and(~bit, std::memory_order_relaxed);
    }
    return {};
}

void SimBoard::set_inputs(std::uint32_t bits)
{
    sim_store(state_->inputs, bits);
}

SimStatus SimBoard::set_count(unsigned channel, std::uint16_t count)
{
    if (channel >= ANALOG_CHANNELS) {
        return out_of_range("channel", channel, ANALOG_CHANNELS - 1);
    }
    sim_store(state_->counts[channel], count);
    return {};
}

void SimBoard::set_fault(Fault fault)
{
    sim_store(state_->fault, static_cast<std::uint32_t>(fault));
}

Fault SimBoard::fault() const
{
    const std::uint32_t raw = sim_load(state_->fault);
    return raw < SIM_FAULT_COUNT ? static_cast<Fault>(raw) : Fault::none;
}

void SimBoard::reset()
{
    lock();
    model_power_on(state_);
    unlock();
}

namespace
{

// reset_forced's wait: a second, then on without the lock.
constexpr long FORCED_WAIT_MS = 1000;

int forced_wait_over(long waited_ms, void *)
{
    return waited_ms >= FORCED_WAIT_MS ? 1 : 0;
}

} // namespace

BoardHolder SimBoard::reset_forced()
{
    BoardHolder holder{BoardHolderState::free, 0, {}};
    const BoardWaitHooks program = board_wait_hooks;
    board_wait_hooks = {forced_wait_over, nullptr, nullptr};
    const bool locked = board_share_lock(&state_->sharing, process_self());
    board_wait_hooks = program;
    if (!locked) {
        board_share_holder(&state_->sharing, &holder);
    }
    model_power_on(state_);
    if (locked) {
        unlock();
    }
    return holder;
}

void SimBoard::lock()
{
    board_share_lock(&state_->sharing, process_self());
}

void SimBoard::unlock()
{
    board_share_unlock(&state_->sharing);
}

Snapshot SimBoard::snapshot() const
{
    Snapshot view;
    view.inputs = sim_load(state_->inputs);
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        view.counts[channel] = sim_load(state_->counts[channel]);
    }
    view.relay_outputs = sim_load(state_->relay_outputs) & SIM_RELAY_MASK;
    view.control = sim_load(state_->control);
    view.relay_shadow_lo = model_bda_read16(state_, BDA_RELAY_SHADOW_LO);
    view.relay_shadow_hi = model_bda_read8(state_, BDA_RELAY_SHADOW_HI);
    view.relay_shift_busy = model_bda_read8(state_, BDA_RELAY_SHIFT_BUSY);
    view.fault = fault();
    BoardUser users[BOARD_USER_SLOTS];
    const std::size_t count = board_share_users(&state_->sharing, users, BOARD_USER_SLOTS);
    view.users.assign(users, users + std::min<std::size_t>(count, BOARD_USER_SLOTS));
    board_share_holder(&state_->sharing, &view.lock);
    return view;
}

TraceRead SimBoard::trace_from(std::uint64_t from) const
{
    return read_ring(state_->trace, SIM_TRACE_SLOTS, state_->trace_count, from,
                     [](const SimTraceSlot &slot, std::uint64_t number) {
                         TraceEntry entry;
                         entry.sequence = number;
                         const std::uint64_t access = sim_load(slot.access);
                         entry.port = static_cast<std::uint16_t>(access & 0xFFFF);
                         entry.width = static_cast<std::uint8_t>((access >> 16) & 0xFF);
                         entry.write = ((access >> 24) & 0xFF) == SIM_TRACE_OUT;
                         entry.value = static_cast<std::uint16_t>((access >> 32) & 0xFFFF);
                         entry.mono_ns = sim_load(slot.mono_ns);
                         return entry;
                     });
}

TraceRead SimBoard::relay_trace_from(std::uint64_t from) const
{
    return read_ring(state_->relay_trace, SIM_RELAY_TRACE_SLOTS, state_->relay_trace_count, from,
                     [](const SimRelaySlot &slot, std::uint64_t) {
                         TraceEntry entry;
                         const std::uint64_t write = sim_load(slot.write);
                         entry.sequence = write >> 8;
                         entry.port = PORT_RELAY;
                         entry.width = 8;
                         entry.write = true;
                         entry.value = static_cast<std::uint16_t>(write & 0xFF);
                         entry.mono_ns = sim_load(slot.mono_ns);
                         return entry;
                     });
}

} // namespace sim
