// tovrik-io and tovrik-io-sim: the board from a shell.  The same source on
// both boards; the build links each with its platform.
#include <cerrno>
#include <cstdio>

#include "os/output_check.h"
#include "os/standard_descriptors.h"
#include "tovrik_io.h"

int main(int argc, char **argv)
{
    // Before anything is opened, so that no file of ours lands on 0..2.
    if (!standard_descriptors_ensure()) {
        std::fprintf(stderr, "%s: cannot open /dev/null for a closed standard descriptor\n",
                     program_invocation_short_name);
        return tovrik_io::EXIT_FAILED;
    }
    output_keep_until_flush();
    return output_finish(program_invocation_short_name, tovrik_io::run_tool(argc, argv));
}
