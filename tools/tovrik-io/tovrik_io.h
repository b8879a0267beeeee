// The tovrik-io program: the command line of the tool and its exit status.
// main.cpp only calls this, so that tests can run the tool in their own
// process (with the real board's platform and made-up system answers).
#pragma once

namespace tovrik_io
{

int run_tool(int argc, char **argv);

} // namespace tovrik_io
