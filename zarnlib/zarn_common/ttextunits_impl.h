#pragma once
// Unit-level helpers of the base library's text code, for bytes and UTF-16
// code units alike. Private to the base library. Only the letters a to z are
// folded: no locale is consulted, so a byte of a multi-byte character or a
// non-ASCII unit never changes.

#include <cstddef>

namespace ttextunits {

template <typename Unit>
constexpr Unit upperAscii(Unit c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<Unit>(c - ('a' - 'A')) : c;
}

template <typename Unit>
constexpr bool equalNoCase(Unit a, Unit b)
{
    return upperAscii(a) == upperAscii(b);
}

// Units before the NUL.
template <typename Unit>
size_t unitLength(const Unit* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Units before the NUL, at most limit.
template <typename Unit>
size_t boundedLength(const Unit* text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

} // namespace ttextunits
