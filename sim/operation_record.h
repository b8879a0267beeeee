// The record of when each driver operation ran (the operation rings of
// sim_state.h), written by the simulated platform around every operation it
// runs under the board-wide lock.  Plain procedures: no allocation, no
// system call (the platform reads the clock and passes the time in).
#pragma once

#include <cstdint>

#include "sim/sim_state.h"

// An operation has taken the lock at CLOCK_MONOTONIC `mono_ns`: recorded as
// the newest of all operations, its first access the next one traced.
void model_operation_begin(SimState *state, std::uint64_t mono_ns);

// The operation just begun switches relays: recorded in the ring of relay
// operations too, with the same first access and time.
void model_operation_relays(SimState *state);

// The operation ends: its last access is the last one traced so far.  Called
// by the lock's holder before it lets the lock go; `relays` when it called
// model_operation_relays.
void model_operation_end(SimState *state, bool relays);
