// tovrik-io and tovrik-io-sim: the board from a shell.  The same source on
// both boards; the build links each with its platform.
#include "tools/tovrik-io/tovrik_io.h"

int main(int argc, char **argv)
{
    return tovrik_io::run_tool(argc, argv);
}
