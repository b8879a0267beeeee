// By-value and by-reference entries of the six operations.
#include <tovrik.h>

#include "cores.h"

// Pastes `name` onto `_core`, so each use needs a core of exactly that name in cores.h. The
// by-reference entry overwrites the caller's argument with the result: after digital_in_ref on a
// variable holding 5, the variable holds the level, 0 or 1, and the input number must be stored
// again before the next call.
#define TOVRIK_ENTRIES(name)                                                                       \
    extern "C" uint16_t name(uint16_t arg)                                                         \
    {                                                                                              \
        return name##_core(arg);                                                                   \
    }                                                                                              \
    extern "C" uint16_t name##_ref(uint16_t *arg)                                                  \
    {                                                                                              \
        *arg = name##_core(*arg);                                                                  \
        return *arg;                                                                               \
    }

TOVRIK_ENTRIES(io_version)
TOVRIK_ENTRIES(io_init)
TOVRIK_ENTRIES(relay_set)
TOVRIK_ENTRIES(relay_clear)
TOVRIK_ENTRIES(digital_in)
TOVRIK_ENTRIES(analog_in)
