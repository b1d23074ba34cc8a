#pragma once
// The one conversion from a float to an int: C++ leaves a float outside the
// int range (an infinite ratio such as "1/0") undefined, so values are clamped
// and NaN reads as 0. Truncates toward zero like a cast.

#include <climits>
#include <cmath>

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

} // namespace kelm
