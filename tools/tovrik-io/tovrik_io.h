// The tovrik-io program: the command line of the tool and its exit status.
// main.cpp only calls this, so that tests can run the tool in their own
// process (with the real board's platform and made-up system answers).
#pragma once

namespace tovrik_io
{

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;    // the board cannot be opened, output cannot be written
inline constexpr int EXIT_BAD_INPUT = 2; // nothing was touched

// Parses the line and runs the command: its exit status.  Standard output
// is flushed after every write; the caller checks it once more at the end.
int run_tool(int argc, char **argv);

} // namespace tovrik_io
