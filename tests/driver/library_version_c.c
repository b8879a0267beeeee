/* tovrik.h's version and counts as a C program's preprocessor sees them:
 * numbers that #if can compare.  An enum constant, or a name the header does
 * not define, reads as 0 in #if, which the checks below refuse (and -Wundef
 * names). */
#include <tovrik.h>

#include "driver/library_version_c.h"

#if !defined(TOVRIK_API_VERSION) || TOVRIK_API_VERSION < TOVRIK_MAKE_VERSION(1, 2, 0)
#error "TOVRIK_API_VERSION: no number of 1.2.0 or later for #if"
#endif
#if TOVRIK_API_VERSION >= TOVRIK_MAKE_VERSION(TOVRIK_VERSION_MAJOR + 1, 0, 0)
#error "TOVRIK_API_VERSION: larger than its own major version allows"
#endif
#if TOVRIK_API_VERSION !=                                                                          \
    TOVRIK_MAKE_VERSION(TOVRIK_VERSION_MAJOR, TOVRIK_VERSION_MINOR, TOVRIK_VERSION_PATCH)
#error "TOVRIK_API_VERSION differs from its parts"
#endif
#if TOVRIK_DRIVER_VERSION != 12 || TOVRIK_RELAY_COUNT != 20 || TOVRIK_DIGITAL_INPUTS != 32 ||      \
    TOVRIK_ANALOG_CHANNELS != 11
#error "the board's numbers are not there for #if"
#endif

/* The old names stay constants: sizes, case labels, static assertions. */
_Static_assert(DRIVER_VERSION == TOVRIK_DRIVER_VERSION && RELAY_COUNT == TOVRIK_RELAY_COUNT &&
                   DIGITAL_INPUTS == TOVRIK_DIGITAL_INPUTS &&
                   ANALOG_CHANNELS == TOVRIK_ANALOG_CHANNELS,
               "the enum and the macros differ");
static const char relay_names[RELAY_COUNT] = {0};

uint32_t api_version_in_c(void)
{
    (void)relay_names;
    return TOVRIK_API_VERSION;
}

const char *version_string_in_c(void)
{
    return TOVRIK_VERSION_STRING;
}

uint32_t library_version_from_c(void)
{
    return tovrik_version();
}
