// tovrik_version and the version macros: the library answers the version its
// header says, seen alike from C and C++, with the parts and the text of
// that same version; the macros work in #if in C++ as in C
// (library_version_c.c).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/library_version_c.h"
#include <tovrik.h>

#if !defined(TOVRIK_API_VERSION) || TOVRIK_API_VERSION < TOVRIK_MAKE_VERSION(1, 2, 0)
#error "TOVRIK_API_VERSION: no number of 1.2.0 or later for #if"
#endif
#if TOVRIK_DRIVER_VERSION != 12 || TOVRIK_RELAY_COUNT != 20 || TOVRIK_DIGITAL_INPUTS != 32 ||      \
    TOVRIK_ANALOG_CHANNELS != 11
#error "the board's numbers are not there for #if"
#endif
static_assert(DRIVER_VERSION == TOVRIK_DRIVER_VERSION && RELAY_COUNT == TOVRIK_RELAY_COUNT &&
              DIGITAL_INPUTS == TOVRIK_DIGITAL_INPUTS && ANALOG_CHANNELS == TOVRIK_ANALOG_CHANNELS);

namespace
{

TEST(LibraryVersion, IsTheHeadersVersionFromCAndCpp)
{
    EXPECT_EQ(tovrik_version(), std::uint32_t{TOVRIK_API_VERSION});
    EXPECT_EQ(library_version_from_c(), std::uint32_t{TOVRIK_API_VERSION});
    EXPECT_EQ(api_version_in_c(), std::uint32_t{TOVRIK_API_VERSION});
    EXPECT_STREQ(version_string_in_c(), TOVRIK_VERSION_STRING);
}

TEST(LibraryVersion, NumberTextAndPartsAreOneVersion)
{
    const std::uint32_t v = tovrik_version();
    EXPECT_EQ(std::to_string(v >> 16) + "." + std::to_string(v >> 8 & 0xFFu) + "." +
                  std::to_string(v & 0xFFu),
              TOVRIK_VERSION_STRING);
    EXPECT_EQ(v >> 16, std::uint32_t{TOVRIK_VERSION_MAJOR});
    EXPECT_EQ(TOVRIK_MAKE_VERSION(1, 2, 0), 0x010200);
    EXPECT_LT(TOVRIK_MAKE_VERSION(1, 2, 255), TOVRIK_MAKE_VERSION(1, 3, 0));
    EXPECT_LT(TOVRIK_MAKE_VERSION(1, 255, 0), TOVRIK_MAKE_VERSION(2, 0, 0));
}

TEST(LibraryVersion, DriverVersionStaysApart)
{
    EXPECT_EQ(io_version(0), 12); // driver 1.2, whatever the library's version
}

} // namespace
