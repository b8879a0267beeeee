// The console's state for one run: owned by the program entry, passed down to
// the command entry (which changes it) and the status block (which reads the
// mirror).  Nothing of it outlives the run.
#pragma once

#include <cstdint>

struct ConsoleState {
    std::uint32_t relay_mirror; // bit n: relay n was last switched on in this run
    std::int16_t entry_number;  // relay number typed so far
    bool entry_set;             // S or s typed in this entry
    bool entry_clear;           // C or c typed in this entry
};

// Every run starts from this: no relay shown on, whatever the board kept from
// an earlier run, and an empty entry.
inline constexpr ConsoleState CONSOLE_STATE_START = {0, 0, false, false};
