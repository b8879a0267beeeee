// Runs gnuplot on a script: written to a file of its own in the temporary
// folder (a script holds its data and may be large), gnuplot run on it with
// what it says on stderr kept for the one line a failure is told in.
#pragma once

#include <string>

namespace tovrik_io
{

// "" when gnuplot drew it; else why not, as one line: "plot needs gnuplot
// (Debian: apt install gnuplot-nox)" when there is none on PATH.
std::string run_gnuplot(const std::string &script);

} // namespace tovrik_io
