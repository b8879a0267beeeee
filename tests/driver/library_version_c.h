/* What tests/driver/library_version_c.c saw of tovrik.h's version, compiled
 * as C. */
#ifndef TOVRIK_TESTS_LIBRARY_VERSION_C_H
#define TOVRIK_TESTS_LIBRARY_VERSION_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t api_version_in_c(void);
const char *version_string_in_c(void);
uint32_t library_version_from_c(void);

#ifdef __cplusplus
}
#endif

#endif
