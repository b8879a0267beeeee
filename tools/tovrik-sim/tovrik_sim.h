// The tovrik-sim program: the command line of the tool and its exit status.
// main.cpp only calls this.
#pragma once

namespace tovrik_sim
{

// Parses the line and runs the command it names (the status when none):
// its exit status.  The caller checks standard output once more at the end.
int run_tool(int argc, char **argv);

} // namespace tovrik_sim
