// tovrik-sim: the simulated board's control panel on the command line.
// The command line is tovrik_sim.cpp's, the commands live in commands/.
#include <cstdio>

#include "commands/commands.h"
#include "os/output_check.h"
#include "os/standard_descriptors.h"
#include "tools/common/report.h"
#include "tovrik_sim.h"

int main(int argc, char **argv)
{
    // Before anything is opened, so that no file of ours lands on 0..2.
    if (!standard_descriptors_ensure()) {
        std::fprintf(stderr,
                     "tovrik-sim: cannot open /dev/null for a closed standard descriptor\n");
        return tovrik_sim::EXIT_STATE_FILE;
    }
    output_keep_until_flush();
    tools_common::set_program_name("tovrik-sim");
    return output_finish("tovrik-sim", tovrik_sim::run_tool(argc, argv));
}
