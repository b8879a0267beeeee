#include "tools/tovrik-sim/trace_decode.h"

#include <algorithm>
#include <cstdio>

#include "board/board_facts.h"

namespace tovrik_sim
{
namespace
{

// The lines that change during a transfer; the others stay idle but for the
// latch write.
constexpr unsigned SHIFT_LINES = RELAY_LINE_DATA | RELAY_LINE_CLOCK;

bool allowed_relay_value(std::uint16_t value)
{
    return value == RELAY_LINE_LATCH || (value & ~SHIFT_LINES) == RELAY_LINE_IDLE;
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

const char *port_name(std::uint16_t port, bool write)
{
    switch (port) {
    case PORT_INPUT_SELECT:
        return "input select";
    case PORT_INPUT_DATA:
        return "input data";
    case PORT_ADC:
        return write ? "adc start" : "adc";
    case PORT_RELAY:
        return "relay lines";
    case PORT_CONTROL:
        return "control";
    default:
        return "?";
    }
}

} // namespace

std::optional<RelayTransfer> RelayTransferDecoder::feed(const sim::TraceEntry &entry)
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
        shift_ = ((shift_ << 1) | (value & RELAY_LINE_DATA)) & SIM_RELAY_MASK;
        shift_known_ = std::min(shift_known_ + 1, unsigned{RELAY_COUNT});
    }
    // The outputs take the register when the latch line rises again, after
    // a shift in the same write, as the board does.
    if (lines_known_ && latch && !was_latch) {
        transfer.relays_on = shift_ & ((1u << shift_known_) - 1u);
        transfer.relays_known = shift_known_;
    }
    if (!latch) {
        latch_seen_low_ = true;
    }
    lines_ = value;
    lines_known_ = true;
    if (latch && latch_seen_low_) {
        RelayTransfer done = std::move(transfer);
        open_.reset();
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
    lines_known_ = false;
    shift_known_ = 0;
}

std::string relay_list(std::uint32_t relays)
{
    std::string text;
    for (unsigned n = 0; n < RELAY_COUNT; ++n) {
        if ((relays >> n) & 1u) {
            text += (text.empty() ? "" : " ") + std::to_string(n);
        }
    }
    return text.empty() ? "none" : text;
}

std::string describe_access(const sim::TraceEntry &entry)
{
    char text[128];
    const int digits = entry.width == 16 ? 4 : 2;
    std::snprintf(text, sizeof text, "%-5s 0x%03X %-13s %s", entry.write ? "write" : "read",
                  entry.port, port_name(entry.port, entry.write), hex(entry.value, digits).c_str());
    std::string line = text;
    if (entry.port == PORT_RELAY && entry.write) {
        char lines[48];
        std::snprintf(lines, sizeof lines, "  data %d clock %d latch %d", entry.value & 1,
                      (entry.value >> 1) & 1, (entry.value >> 2) & 1);
        line += lines;
    } else if (entry.port == PORT_ADC && !entry.write && (entry.value >> 8) == ADC_BUSY) {
        line += "  busy";
    }
    return line;
}

std::string describe_transfer(const RelayTransfer &transfer)
{
    std::string line = "relay transfer: " + std::to_string(transfer.writes) + " writes";
    if (transfer.start_missing) {
        line += " (start not in the trace)";
    }
    if (transfer.relays_known == 0) {
        line += ", relays on: unknown";
    } else {
        line += ", relays on: " + relay_list(transfer.relays_on);
        if (transfer.relays_known < RELAY_COUNT) {
            line += " (relays " + std::to_string(transfer.relays_known) + ".." +
                    std::to_string(RELAY_COUNT - 1) + " not in the trace)";
        }
    }
    for (const std::string &departure : transfer.departures) {
        line += "; " + departure;
    }
    return line;
}

namespace
{

TraceLine access_line(const sim::TraceEntry &entry)
{
    return {TraceLine::Kind::access, entry.sequence, describe_access(entry)};
}

TraceLine transfer_line(const RelayTransfer &transfer)
{
    return {TraceLine::Kind::transfer, transfer.last_sequence, describe_transfer(transfer)};
}

} // namespace

std::vector<TraceLine> decode_trace(const std::vector<sim::TraceEntry> &entries,
                                    RelayTransferDecoder &decoder, const TraceOptions &options)
{
    std::vector<TraceLine> lines;
    for (const sim::TraceEntry &entry : entries) {
        const bool relay_write = entry.port == PORT_RELAY && entry.write;
        if (!options.relays_only || (relay_write && options.relay_writes)) {
            lines.push_back(access_line(entry));
        }
        if (const auto transfer = decoder.feed(entry)) {
            lines.push_back(transfer_line(*transfer));
        }
    }
    return lines;
}

std::deque<RelayTransfer> decode_transfers(const std::vector<sim::TraceEntry> &relay_writes,
                                           RelayTransferDecoder &decoder)
{
    std::deque<RelayTransfer> transfers;
    for (const sim::TraceEntry &entry : relay_writes) {
        if (auto transfer = decoder.feed(entry)) {
            transfers.push_back(std::move(*transfer));
        }
    }
    return transfers;
}

std::vector<TraceLine> merge_trace(const std::vector<sim::TraceEntry> &accesses,
                                   std::deque<RelayTransfer> &pending, std::uint64_t upto)
{
    std::vector<TraceLine> lines;
    const auto summaries_before = [&](std::uint64_t sequence) {
        while (!pending.empty() && pending.front().last_sequence < sequence) {
            lines.push_back(transfer_line(pending.front()));
            pending.pop_front();
        }
    };
    for (const sim::TraceEntry &entry : accesses) {
        summaries_before(entry.sequence);
        lines.push_back(access_line(entry));
        if (!pending.empty() && pending.front().last_sequence == entry.sequence) {
            lines.push_back(transfer_line(pending.front()));
            pending.pop_front();
        }
    }
    summaries_before(upto);
    return lines;
}

} // namespace tovrik_sim
