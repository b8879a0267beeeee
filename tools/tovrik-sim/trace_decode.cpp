/*
 * Turns recorded port accesses into text lines and folds runs of relay-port writes into one
 * summary per transfer. There are two routes. decode_trace feeds each entry to the decoder while
 * it builds the list, so a summary lands right behind the entry that completes it.
 * decode_transfers collects the transfers of the relay writes alone, and merge_trace then weaves
 * them into a list of accesses by sequence number. The decoder and the pending queue belong to the
 * caller and carry state between calls, so runs must be passed in order.
 */
#include "trace_decode.h"

#include <algorithm>
#include <cstdio>

#include "board/board_facts.h"

namespace tovrik_sim
{
namespace
{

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
    // A 16-bit access shows four hex digits, an access of another width two.
    const int digits = entry.width == 16 ? 4 : 2;
    std::snprintf(text, sizeof text, "%-5s 0x%03X %-13s %s", entry.write ? "write" : "read",
                  entry.port, port_name(entry.port, entry.write), hex(entry.value, digits).c_str());
    std::string line = text;
    if (entry.port == PORT_RELAY && entry.write) {
        char lines[48];
        // Bits 0, 1 and 2 of the value are the three lines: 0x0E is binary 1110, so data 0, clock
        // 1, latch 1. Bit 3 and above show only in the hex value.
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
    // With no relay known the mask says nothing, so the line must not read "none". Otherwise the
    // known relays run from 0 up: with 5 known, the note names relays 5 to RELAY_COUNT - 1.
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

std::optional<std::uint64_t> known_time(std::uint64_t mono_ns)
{
    // A recorded time of 0 means that there is none, so it becomes an empty optional and is not
    // shown as the moment of boot.
    return mono_ns != 0 ? std::optional<std::uint64_t>(mono_ns) : std::nullopt;
}

TraceLine access_line(const sim::TraceEntry &entry)
{
    return {TraceLine::Kind::access, entry.sequence, describe_access(entry),
            known_time(entry.mono_ns)};
}

TraceLine transfer_line(const RelayTransfer &transfer)
{
    return {TraceLine::Kind::transfer, transfer.last_sequence, describe_transfer(transfer),
            known_time(transfer.first_mono_ns)};
}

} // namespace

std::vector<TraceLine> decode_trace(const std::vector<sim::TraceEntry> &entries,
                                    RelayTransferDecoder &decoder, const TraceOptions &options)
{
    std::vector<TraceLine> lines;
    for (const sim::TraceEntry &entry : entries) {
        const bool relay_write = entry.port == PORT_RELAY && entry.write;
        // relay_writes matters only together with relays_only; without relays_only every access is
        // listed.
        if (!options.relays_only || (relay_write && options.relay_writes)) {
            lines.push_back(access_line(entry));
        }
        // This stands outside the filter above: the decoder must see the relay writes even when
        // they are not listed, or the summaries would be lost.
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
        // Only the front is tested, so `pending` must be in ascending order. The comparison is
        // strict because a transfer completed by the access at `sequence` itself belongs after
        // that access's line. With accesses 10, 12 and 13 and transfers completed at 11 and 13,
        // the order is 10, summary 11, 12, 13, summary 13.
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
    // Takes the summaries that fall after the last access but before `upto`; with no accesses at
    // all this is the only step that gives lines.
    summaries_before(upto);
    return lines;
}

} // namespace tovrik_sim
