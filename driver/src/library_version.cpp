// tovrik_version: the version this library was built as, fixed when it was
// compiled, so a program can compare it with the header it was built with.
#include <tovrik.h>

extern "C" uint32_t tovrik_version(void)
{
    return TOVRIK_API_VERSION;
}
