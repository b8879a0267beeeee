// Any run of recorded accesses, good or broken transfers, with gaps: the
// trace decoder never crashes, and where nothing was lost the relays it says
// a transfer latched are the ones the board model latched from the same
// writes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "board/board_facts.h"
#include "fuzz_check.h"
#include "sim/board_model.h"
#include "sim/sim_state.h"
#include "trace_decode.h"

namespace
{

SimState board;

// Two bytes an access: what and how, then the value.  Bits 0..1 of the first
// pick relay write, relay read, another port written, another port read;
// bits 2..7, when not 0, are accesses lost before this one.
std::vector<sim::TraceEntry> accesses_from(const std::uint8_t *data, std::size_t size, bool *gaps)
{
    std::vector<sim::TraceEntry> entries;
    std::uint64_t sequence = 0;
    *gaps = false;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned kind = data[i] & 3u;
        const unsigned lost = data[i] >> 2;
        *gaps = *gaps || lost != 0;
        sequence += 1 + lost;
        sim::TraceEntry entry;
        entry.sequence = sequence;
        entry.port = kind < 2 ? PORT_RELAY : PORT_ADC;
        entry.write = kind % 2 == 0;
        entry.width = entry.port == PORT_ADC && !entry.write ? 16 : 8;
        entry.value =
            entry.width == 16 ? static_cast<std::uint16_t>(data[i + 1] * 257u) : data[i + 1];
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    bool gaps = false;
    const std::vector<sim::TraceEntry> entries = accesses_from(data, size, &gaps);

    model_format(&board);
    tovrik_sim::RelayTransferDecoder decoder;
    std::vector<sim::TraceEntry> relay_writes;
    for (const sim::TraceEntry &entry : entries) {
        if (entry.port != PORT_RELAY || !entry.write) {
            continue;
        }
        relay_writes.push_back(entry);
        model_port_out8(&board, PORT_RELAY, static_cast<std::uint8_t>(entry.value));
        const auto transfer = decoder.feed(entry);
        if (!transfer) {
            continue;
        }
        FUZZ_CHECK((transfer->relays_on & ~SIM_RELAY_MASK) == 0);
        FUZZ_CHECK(transfer->writes > 0);
        FUZZ_CHECK(transfer->first_sequence <= transfer->last_sequence);
        FUZZ_CHECK(transfer->last_sequence == entry.sequence);
        if (!gaps) {
            FUZZ_CHECK(!transfer->start_missing);
            FUZZ_CHECK(transfer->relays_on == (board.relay_outputs & SIM_RELAY_MASK));
        }
    }

    // The listings, as trace prints them, over the same accesses.
    tovrik_sim::RelayTransferDecoder listing;
    tovrik_sim::decode_trace(entries, listing, {.relays_only = false});
    tovrik_sim::RelayTransferDecoder relays_only;
    tovrik_sim::decode_trace(relay_writes, relays_only, {.relays_only = true});
    tovrik_sim::RelayTransferDecoder merged;
    if (gaps) {
        merged.note_gap();
    }
    std::deque<tovrik_sim::RelayTransfer> pending =
        tovrik_sim::decode_transfers(relay_writes, merged);
    const std::size_t half = entries.size() / 2;
    const std::vector<sim::TraceEntry> first(entries.begin(),
                                             entries.begin() + static_cast<long>(half));
    const std::vector<sim::TraceEntry> second(entries.begin() + static_cast<long>(half),
                                              entries.end());
    tovrik_sim::merge_trace(first, pending, first.empty() ? 1 : first.back().sequence + 1);
    tovrik_sim::merge_trace(second, pending, UINT64_MAX);
    FUZZ_CHECK(pending.empty());
    return 0;
}
