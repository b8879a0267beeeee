// tovrik-sim run where there is no real-board platform to trap (not x86 Linux).
#include "commands/commands.h"
#include "commands/run.h"

namespace tovrik_sim
{

std::string real_board_folder(const std::string &state_path)
{
    return state_path + ".real-board";
}

int command_run(const std::vector<std::string> &)
{
    report("run needs x86 Linux: programs for the real board run only there");
    return EXIT_STATE_FILE;
}

} // namespace tovrik_sim
