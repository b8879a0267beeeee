// Builds: the terminal library's own header, through the target that links it.
#include "terminal/terminal.h"

bool boundary_allowed_probe()
{
    return terminal_mode_is_raw();
}
