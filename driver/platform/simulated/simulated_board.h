// The driver's platform on the simulated board (see sim/board_model.h).
//
// The seven operations of platform.h work on the state file's shared mapping:
// a few loads and stores each, no system call.  The first one maps the state
// file ($TOVRIK_SIM_STATE, else the per-user default), creating a fresh board
// when it is missing, so that programs that use the driver as a library and
// never call board_claim work as they are.  When the file cannot be mapped
// there is no board to answer, and the driver has no error result: the
// operation prints one line on stderr and ends the process with status 1.
//
// board_claim (board_claim.h) maps the file the same way and takes the
// console's exclusive hold on the simulated board; a second console is
// refused with EBUSY and a message naming the running one.  board_release
// gives the hold back and unmaps the file; a later access maps it again.
#pragma once

#include "driver/platform/board_claim.h"
#include "driver/platform/platform.h"
