// Decoding of the board's recorded port accesses: one text line per access,
// and a summary of every relay transfer the accesses complete.
//
// The board keeps two rings: every access (a running console overwrites it
// within a millisecond) and the relay-port writes alone (ninety-odd whole
// transfers).  Summaries come from the relay ring and are merged into the
// listing of all accesses by their shared sequence numbers.
//
// Transfers themselves are found by sim::RelayTransferDecoder
// (sim/relay_transfer.h).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "sim/relay_transfer.h"
#include "sim/sim_control.h"

namespace tovrik_sim
{

using sim::RelayTransfer;
using sim::RelayTransferDecoder;

// Relays listed by number, "none" when no bit is set ("0 12 19").
std::string relay_list(std::uint32_t relays);

// Text for an access, without its number, e.g.
// "write 0x604 relay lines   0x0E  data 0 clock 1 latch 1".
std::string describe_access(const sim::TraceEntry &entry);

// One line for a transfer, e.g. "relay transfer: 43 writes, relays on: 12".
std::string describe_transfer(const RelayTransfer &transfer);

// One line of a trace listing before it is laid out in columns: an access, a
// transfer's summary under the number of the write that completed it, or a
// note (no number) such as a count of accesses that went by unseen.
struct TraceLine {
    enum class Kind { access, transfer, note };
    Kind kind = Kind::access;
    std::uint64_t sequence = 0; // not used for a note
    std::string text;
    // The time of the operation that made the access, or a transfer's first
    // write; none for an access made outside any operation.
    std::optional<std::uint64_t> mono_ns = std::nullopt;
};

struct TraceOptions {
    bool relays_only = false; // leave out accesses to other ports
    bool relay_writes = true; // with relays_only: the relay writes, not only the summaries
};

// A run of accesses, each followed by the summary of the transfer it
// completes.  `decoder` carries the relay lines from one call to the next.
std::vector<TraceLine> decode_trace(const std::vector<sim::TraceEntry> &entries,
                                    RelayTransferDecoder &decoder, const TraceOptions &options);

// The transfers a run of relay-port writes completes, in order.
std::deque<RelayTransfer> decode_transfers(const std::vector<sim::TraceEntry> &relay_writes,
                                           RelayTransferDecoder &decoder);

// A run of accesses with the summaries of `pending` merged in by sequence.  A
// summary follows the access that completed it; when that access is not in
// `accesses` (the ring of all accesses lost it), the summary takes its place
// in the order.  Transfers completed at or after `upto` are left in `pending`
// for the next run.
std::vector<TraceLine> merge_trace(const std::vector<sim::TraceEntry> &accesses,
                                   std::deque<RelayTransfer> &pending, std::uint64_t upto);

} // namespace tovrik_sim
