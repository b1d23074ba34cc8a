#pragma once
// The one conversion from a float to an int: C++ leaves a float outside the
// int range (an infinite ratio such as "1/0") undefined, so values are clamped
// and NaN reads as 0. Truncates toward zero like a cast. Also the saturating
// sums of coordinates.

#include <climits>
#include <cmath>
#include <cstdint>

namespace kelm {

inline int saturatingInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// The same for 64-bit integers.
inline int64_t saturatingInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Coordinates and sizes a layout gives a view keep within this many pixels:
// far beyond any screen and any surface, and small enough that the sums of
// geometry (a size plus paddings, margins and offsets) stay in the int range.
constexpr int kMaxGeometry = 1 << 24;

inline int clampGeometry(int value)
{
    return value > kMaxGeometry ? kMaxGeometry : value < -kMaxGeometry ? -kMaxGeometry : value;
}

inline int geometryInt(double value)
{
    return clampGeometry(saturatingInt(value));
}

// Sums and differences of coordinates and sizes: a huge size set by a layout
// stays at the end of the int range instead of wrapping.
inline int saturatingAdd(int a, int b)
{
    int sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT_MAX : INT_MIN;
    return sum;
}

inline int saturatingSub(int a, int b)
{
    int difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? INT_MAX : INT_MIN;
    return difference;
}

} // namespace kelm
