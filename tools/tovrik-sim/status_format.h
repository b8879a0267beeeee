// The board's state as text for a technician and as JSON for scripts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench_marker.h"
#include "sim/sim_control.h"
#include "tools/common/board_users.h"
#include "tools/common/tool_text.h"

namespace tovrik_sim
{

struct StatusView {
    std::string state_path;
    sim::Snapshot board;
    std::optional<RunningBench> bench; // while `tovrik-sim bench` runs on the board
};

// Several lines, each ending in '\n': the users and the lock's holder, inputs, channels (count,
// volts, channel 10 also in degC), latched relays, control register, relay shadow.
std::string status_text(const StatusView &view);

// One JSON object and a '\n', in the keys and precision tovrik-io read
// and info use for the same things: "users", "inputs" and "relays" as
// numbers, "counts", "volts" (3 decimals) and "degC" (2 decimals, null
// outside the table); index n of "input_bits" and "relay_bits" is input or
// relay n.
std::string status_json(const StatusView &view);

// The programs using the board, for the tools' common formatting.
std::vector<tools_common::UserShown> users_shown(const sim::Snapshot &board);

// The lock's holder as status shows it: "process 1234 (python3), stopped",
// or "free".
std::string lock_text(const BoardHolder &holder);

// The channel table as the console lays it out: a head line, then one line
// per channel with count and volts, channel 10 also in degC.
std::string channel_table(const sim::Snapshot &board);

// Bits high..0 as a run of '1' and '0', highest first, as the console shows them.
using tools_common::bit_row;

} // namespace tovrik_sim
