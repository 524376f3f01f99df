#ifndef CORVANE_BASE_SATURATINGCAST_H
#define CORVANE_BASE_SATURATINGCAST_H

#include <cmath>
#include <concepts>
#include <limits>

// Conversions from double to an integer type that are defined for every input. A plain cast of NaN or of a
// value outside the integer's range is undefined behaviour in C++, and x86-64 and AArch64 really give different
// results for it; content streams and font programs hand in such values ("1e30 g", a NaN from 0/0 in a
// calculator function). NaN becomes 0 and values beyond the range saturate to its ends; inside the range the
// conversion is exactly the cast (truncation toward zero) or the named rounding.

template<std::integral Int>
constexpr Int saturatingCast(double x)
{
    if (x != x) { // NaN
        return 0;
    }
    // Both bounds are exact in double for every integer type up to 64 bits: the minimum is minus a power of
    // two and max + 1 is a power of two, so "x < max + 1" admits exactly the values that truncate into range.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double pastMax = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (x <= lowest - 1.0) {
        return std::numeric_limits<Int>::min();
    }
    if (x >= pastMax) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(x);
}

// floor, ceil and round-half-away-from-zero, then saturate. Infinities saturate like large finite values.
// Without a call into the maths library (which floor is on baseline x86-64): scan conversion floors every
// crossing of every row. Truncation raises negative non-integers; floor takes them one lower, unless that
// leaves the range.
template<std::integral Int>
constexpr Int saturatingFloor(double x)
{
    const Int t = saturatingCast<Int>(x);
    return x < static_cast<double>(t) && t != std::numeric_limits<Int>::min() ? static_cast<Int>(t - 1) : t;
}

template<std::integral Int>
Int saturatingCeil(double x)
{
    return saturatingCast<Int>(std::ceil(x));
}

template<std::integral Int>
Int saturatingRound(double x)
{
    return saturatingCast<Int>(std::round(x));
}

#endif
