// tovrik-sim run: a program built for the real board, run on the simulated
// board (trap/port_trap.h).
#pragma once

#include <string>
#include <vector>

namespace simtool
{

// The folder that holds the real-board hold and relay state of programs run
// on the simulated board at `state_path`: "<state file>.real-board".
std::string real_board_folder(const std::string &state_path);

// Runs `program` (argv[0] first; PATH searched when it has no '/') with its
// port access trapped, holding the simulated board meanwhile, and returns
// what run exits with: the program's status, 128 + a signal, 1 when the
// board cannot be held or the trap ended the program, 2 when there is no
// such program.
int command_run(const std::vector<std::string> &program);

} // namespace simtool
