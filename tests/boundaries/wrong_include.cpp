// Must not build: a private header of the console, reached from a unit that
// links only the terminal library.
#include "console/posix/keyboard.h"

bool boundary_wrong_probe()
{
    return false;
}
