// The relay state as the programs on the real board's driver map it: the
// BIOS data area (with the relay shadow in it), then what the programs
// sharing the board share (board_share.h).  A simulated board's state file
// holds one at SIM_FILE_RELAY_STATE_OFFSET, page-aligned, so that a program
// on the real board's driver run under `tovrik-sim run` maps the simulated
// board's own shadow, lock and user table (the run links the state file in
// as that program's relay state), not a copy of its own.
#pragma once

#include <cstdint>

#include "share/board_share.h"

inline constexpr std::uint32_t RELAY_STATE_BDA_SIZE = 256;

struct BoardRelayState {
    std::uint8_t bda[RELAY_STATE_BDA_SIZE];
    BoardShare sharing;
};
static_assert(sizeof(BoardRelayState) == RELAY_STATE_BDA_SIZE + sizeof(BoardShare));

// Where it sits in a simulated board's state file, which starts with this
// magic (sim/sim_state.h pins both).
inline constexpr long SIM_FILE_RELAY_STATE_OFFSET = 4096;
inline constexpr std::uint32_t SIM_FILE_MAGIC = 0x4D495354u; // "TSIM"
