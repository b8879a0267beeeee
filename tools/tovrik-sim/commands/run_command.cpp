// run as a command of the tool: its words and help, the same on every build
// (command_run is the trap's where there is one, run_unavailable.cpp's
// elsewhere).
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/run.h"

namespace tovrik_sim
{

Command add_run(CLI::App &tool)
{
    auto program = std::make_shared<std::vector<std::string>>();
    CLI::App *line =
        tool.add_subcommand("run", "run a program built for the real board on this board: its\n"
                                   "port access trapped, ports 0x600-0x607 carried out here");
    line->add_option("PROGRAM", *program, "-- PROGRAM [ARGS...]")->required()->expected(-1);
    line->footer("The board is the state file named by TOVRIK_SIM_STATE, else the same per-user\n"
                 "default that tovrik-test-sim uses.  Example: tovrik-sim run -- ./my-check\n"
                 "Exit status: the program's, or 128 + the signal that ended it; 1 the board\n"
                 "cannot be held, or the program was ended for an access that is not carried\n"
                 "out (one line says which); 2 no such program.");
    return {line, [program] { return command_run(*program); }};
}

} // namespace tovrik_sim
