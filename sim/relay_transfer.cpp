/*
 * Replays relay-port writes through a model of the shift register to find what each transfer
 * latched and where it broke the protocol. Accesses go to feed in order, with note_gap called
 * between them where some were lost. Line levels and register bits carry over from one transfer to
 * the next, while open_ holds only the transfer under way.
 */
#include "sim/relay_transfer.h"

#include <algorithm>
#include <cstdio>

namespace sim
{
namespace
{

// The lines that change during a transfer; the others stay idle but for the
// latch write.
constexpr unsigned SHIFT_LINES = RELAY_LINE_DATA | RELAY_LINE_CLOCK;

bool allowed_relay_value(std::uint16_t value)
{
    // Passes the latch value, or idle with the data and clock lines in any combination.
    return value == RELAY_LINE_LATCH || (value & ~SHIFT_LINES) == RELAY_LINE_IDLE;
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace

std::optional<RelayTransfer> RelayTransferDecoder::feed(const TraceEntry &entry)
{
    // Only a relay write straight after a gap can belong to a cut transfer.
    const bool after_gap = next_start_missing_;
    next_start_missing_ = false;
    if (!entry.write || entry.port != PORT_RELAY) {
        return std::nullopt;
    }
    if (!open_) {
        open_ = RelayTransfer{};
        open_->first_sequence = entry.sequence;
        open_->first_mono_ns = entry.mono_ns;
        open_->start_missing = after_gap;
        open_->relays_known = after_gap ? 0 : RELAY_COUNT; // until the latch is seen
        latch_seen_low_ = false;
    }
    RelayTransfer &transfer = *open_;
    transfer.last_sequence = entry.sequence;
    ++transfer.writes;
    const auto value = static_cast<std::uint8_t>(entry.value);
    if (!allowed_relay_value(entry.value)) {
        transfer.departures.push_back(
            "write " + std::to_string(transfer.writes) + ": " + hex(entry.value, 2) +
            " is not one of " + hex(RELAY_LINE_IDLE, 2) + ".." +
            hex(RELAY_LINE_IDLE | SHIFT_LINES, 2) + ", " + hex(RELAY_LINE_LATCH, 2));
    }
    const bool clock = (value & RELAY_LINE_CLOCK) != 0;
    const bool latch = (value & RELAY_LINE_LATCH_HIGH) != 0;
    const bool was_clock = (lines_ & RELAY_LINE_CLOCK) != 0;
    const bool was_latch = (lines_ & RELAY_LINE_LATCH_HIGH) != 0;
    if (lines_known_ && was_clock && clock && ((value ^ lines_) & RELAY_LINE_DATA) != 0) {
        transfer.departures.push_back("write " + std::to_string(transfer.writes) +
                                      ": data changed while the clock was high");
    }
    if (lines_known_ && clock && !was_clock) {
        // The newest bit enters at bit 0, so the first of 20 bits shifted ends as relay 19. This
        // relies on the data line being bit 0.
        shift_ = ((shift_ << 1) | (value & RELAY_LINE_DATA)) & SIM_RELAY_MASK;
        shift_known_ = std::min(shift_known_ + 1, unsigned{RELAY_COUNT});
    }
    // The outputs take the register when the latch line rises again, after
    // a shift in the same write, as the board does.
    if (lines_known_ && latch && !was_latch) {
        // With 5 bits shifted in since a gap the mask is 0x1F, so only relays 0..4 are reported.
        transfer.relays_on = shift_ & ((1u << shift_known_) - 1u);
        transfer.relays_known = shift_known_;
    }
    if (!latch) {
        latch_seen_low_ = true;
    }
    lines_ = value;
    lines_known_ = true;
    // A high latch ends nothing until this transfer has seen it low. After a gap the rise itself
    // may be unknown: the transfer still ends, with relays_known left at 0.
    if (latch && latch_seen_low_) {
        // Moved out first, because transfer refers into open_, which the reset destroys.
        RelayTransfer done = std::move(transfer);
        open_.reset();
        // A cut transfer is expected to be short, so its count is no departure.
        if (!done.start_missing && done.writes != RELAY_TRANSFER_WRITES) {
            done.departures.insert(done.departures.begin(),
                                   std::to_string(done.writes) + " writes, not " +
                                       std::to_string(RELAY_TRANSFER_WRITES));
        }
        return done;
    }
    return std::nullopt;
}

void RelayTransferDecoder::note_gap()
{
    if (open_) {
        open_->start_missing = true;
        open_->relays_known = 0;
    } else {
        next_start_missing_ = true;
    }
    // The next write only sets the line levels and cannot count as an edge; 20 clock rises must
    // follow before every relay is sure again.
    lines_known_ = false;
    shift_known_ = 0;
}

} // namespace sim
