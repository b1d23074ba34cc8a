#pragma once
// Small definitions every part of the base library shares.

#include <cstdint>

// printf-style functions carry this so that a mismatched argument fails the build.
#define ZARN_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// FILETIME of the original platform: 100 ns units since 1601-01-01 UTC.
typedef int64_t zarn_filetime;
