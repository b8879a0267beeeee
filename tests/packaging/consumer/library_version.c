/* A driver user's version check against the installed header and library:
 * prints "library <version> compiled with <version>" and exits 0 when the
 * library is at least the version of the header it was compiled with. */
#include <stdio.h>
#include <tovrik.h>

#if !defined(TOVRIK_API_VERSION) || TOVRIK_API_VERSION < TOVRIK_MAKE_VERSION(1, 2, 0)
#error "the installed tovrik.h gives no TOVRIK_API_VERSION of 1.2.0 or later"
#endif
#if TOVRIK_RELAY_COUNT != 20
#error "the installed tovrik.h gives no TOVRIK_RELAY_COUNT for #if"
#endif

int main(void)
{
    const uint32_t v = tovrik_version();

    printf("library %u.%u.%u compiled with %s\n", (unsigned)(v >> 16), (unsigned)(v >> 8 & 0xFFu),
           (unsigned)(v & 0xFFu), TOVRIK_VERSION_STRING);
    return v >= TOVRIK_API_VERSION ? 0 : 1;
}
