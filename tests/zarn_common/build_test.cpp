/*
 * Pins zarn_filetime at 8 bytes, so a size change fails here.
 */
#include <gtest/gtest.h>
#include "zarn_common/zarn_defs.h"

TEST(Build, FiletimeIs64Bit) { EXPECT_EQ(sizeof(zarn_filetime), 8u); }
