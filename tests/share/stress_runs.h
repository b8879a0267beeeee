// Many processes on one simulated board at once, through the driver: the
// runs that show each operation whole.  Each run forks its programs (each
// claims the board for itself on its first access) and judges the board
// afterwards through the control library.  Shared by the tests (a few
// seconds) and bench/board_stress (the full length).
#pragma once

#include <string>

namespace sharing_stress
{

struct Outcome {
    bool ok = false;
    std::string said; // what went wrong, or a summary of what was done
};

// `programs` processes, each switching a relay of its own on and off for
// `seconds`, each ending with its relay on (even relays) or off (odd).
// Good when every program ran, the latch equals the shadow equals what the
// last commands say, and every transfer the relay ring still holds is whole.
Outcome switch_distinct_relays(const std::string &state_path, int programs, double seconds);

// Two processes reading two channels set to different counts, `reads` reads
// each, while a third switches relays: good when every read returned its
// own channel's count.
Outcome read_two_channels(const std::string &state_path, int reads);

// `kills` times: a program switching relays and reading in a loop is
// killed (SIGKILL) at a random moment; then an operation of this process
// must go ahead (the board is never left locked) and its relay transfer
// must leave latch and shadow equal.  Says how many kills caught the
// program inside an operation.
Outcome kill_in_operations(const std::string &state_path, int kills);

// `stops` times: a program reading inputs and switching relays in a loop
// that never touched SIGTSTP (as a C or Python program) is sent SIGTSTP at
// a random moment; once it has stopped the board's lock must be free (the
// stop waited for the end of the operation), and it is continued.
Outcome stop_in_operations(const std::string &state_path, int stops);

} // namespace sharing_stress
