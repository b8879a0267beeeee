// The command line: the settings file (--config) read first, then every
// option given overriding its value; the whole checked before the board or
// the broker is touched.
#pragma once

#include <optional>
#include <string>

#include "settings.h"

namespace tovrik_mqtt
{

// Parses and checks the line.  A filled Settings to run with, or the status
// to exit with at once (after --help, --version or a bad argument, which
// was reported as one line).
struct ParsedLine {
    std::optional<Settings> settings;
    int status = 0;
};

ParsedLine parse_arguments(int argc, char **argv, const std::string &version);

} // namespace tovrik_mqtt
