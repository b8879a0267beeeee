// Relay transfers found in the board's recorded relay-port writes.
//
// The relay port is modelled as the board's shift register sees it: the bit
// on the data line shifts in when the clock line rises, and the shift
// register is copied to the relay outputs when the latch line rises again
// (after the shift, when one write raises both).  A transfer is the run of
// relay-port writes up to and including the write that raises the latch line
// again after it was low.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "sim/sim_control.h"

namespace sim
{

struct RelayTransfer {
    std::uint64_t first_sequence = 0;
    std::uint64_t last_sequence = 0;
    std::uint64_t first_mono_ns = 0; // its first write's TraceEntry::mono_ns
    int writes = 0;
    bool start_missing = false;  // began before the oldest access the trace holds
    std::uint32_t relays_on = 0; // outputs after the latch, bit n = relay n
    // How many of relays 0, 1, 2, ... `relays_on` is sure of: all of them,
    // unless bits that reached the latch were shifted in before a gap.
    unsigned relays_known = RELAY_COUNT;
    std::vector<std::string> departures; // from the relay port protocol
};

class RelayTransferDecoder
{
  public:
    // Feeds the next access; returns the transfer it completes, if any.
    std::optional<RelayTransfer> feed(const sim::TraceEntry &entry);
    // Accesses were lost before the next one fed: a transfer in progress, or
    // one that the next access continues, has lost its start, and the line
    // states are no longer known.
    void note_gap();

  private:
    std::uint8_t lines_ = RELAY_LINE_IDLE; // relay lines after power-on
    bool lines_known_ = true;
    std::uint32_t shift_ = 0;
    unsigned shift_known_ = RELAY_COUNT; // low bits of shift_ seen shifted in
    std::optional<RelayTransfer> open_;
    bool next_start_missing_ = false;
    bool latch_seen_low_ = false;
};

} // namespace sim
