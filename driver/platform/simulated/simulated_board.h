// The driver's platform on the simulated board (see sim/board_model.h).
//
// The seven operations of platform.h work on the state file's shared mapping:
// a few loads and stores each, no system call.  The board-wide lock that
// brackets each driver operation also reads CLOCK_MONOTONIC once (through the
// vDSO) for the trace's times.
//
// board_claim (board_claim.h) maps the state file ($TOVRIK_SIM_STATE, else
// the per-user default), creating a fresh board when it is missing, and
// enters this program in the board's user table, the same for the console
// and for any program using the driver; other programs using the board share
// it (board_sharing.h: the board-wide lock in the same mapping).
// board_release leaves the table and unmaps the file.
//
// A program that never called board_claim (a library user) claims the board
// on its first access.  When that is refused there is no board to answer,
// and the driver has no error result: the operation prints one line on
// stderr, after the program's name, and ends the process with status 1.
//
// A board lost while mapped (the file cut short, removed, replaced or
// written over; see sim/state_file_watch.h) ends such a program the same
// way, from the access that notices it.  A program that called board_claim
// is never ended by it: from then on the operations work on a private board
// with nothing in the slot, and board_lost gives the reason until the next
// claim.  No exit handler is involved either way.
#pragma once

#include "driver/platform/board_claim.h"
#include "driver/platform/platform.h"
