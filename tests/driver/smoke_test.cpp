/*
 * Checks that io_version answers 12 without a single recorded access.
 */
#include <gtest/gtest.h>

#include "recording_fake.h"
#include "tovrik.h"

TEST(Smoke, VersionIsTwelve)
{
    fake::reset();
    EXPECT_EQ(io_version(0), 12);
    EXPECT_TRUE(fake::accesses().empty());
}
