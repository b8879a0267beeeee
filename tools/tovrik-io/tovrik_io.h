// The tovrik-io program: the command line of the tool and its exit status.
// main.cpp only calls this, so that tests can run the tool in their own
// process (with the real board's platform and made-up system answers).
#pragma once

#include "tools/common/exit_status.h"

namespace tovrik_io
{

using tools_common::EXIT_BAD_INPUT;
using tools_common::EXIT_FAILED;
using tools_common::EXIT_OK;
using tools_common::EXIT_STOPPED;
using tools_common::EXIT_TIMED_OUT;

// Parses the line and runs the command: its exit status.  Standard output
// is flushed after every write; the caller checks it once more at the end.
int run_tool(int argc, char **argv);

} // namespace tovrik_io
