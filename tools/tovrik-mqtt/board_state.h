// One look at the board through the public C API: every input in one call,
// the relay shadow (so relays switched by any program show) and every
// channel in one call; the programs using it are counted apart, for the
// metrics (users).  What each line's state topic
// carries is made from it (state_payloads.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <tovrik.h>

namespace tovrik_mqtt
{

struct BoardState {
    std::uint32_t inputs = 0;
    std::uint32_t relays = 0;
    std::array<std::uint16_t, ANALOG_CHANNELS> counts{};
    std::size_t users = 0; // tovrik_users, when the metrics are written
};

// Reads the board (claimed with tovrik_open): the inputs and relays, and the
// channels too when `channels` (they cost 22 conversions; the others keep
// their last counts).  False once it was lost, with the reason in `lost`.
bool read_board(BoardState &state, bool channels, std::string &lost);

} // namespace tovrik_mqtt
