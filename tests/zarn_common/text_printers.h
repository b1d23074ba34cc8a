/*
 * Lets gtest show the library's strings in failure messages as quoted text, with bytes outside
 * printable ASCII in hexadecimal; gtest picks these overloads by argument type.
 */
#pragma once
// Readable gtest output for the base library's strings.

#include <ostream>

#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

inline void PrintTo(const TAnsiString& s, std::ostream* os)
{
    *os << '"';
    for (int i = 0; i < s.length(); ++i) {
        // A plain char from 0x80 up may be negative and would index before the digits.
        unsigned char c = static_cast<unsigned char>(s.c_str()[i]);
        if (c >= 0x20 && c < 0x7F) {
            *os << static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            *os << "\\x" << digits[c >> 4] << digits[c & 15];
        }
    }
    *os << '"';
}

inline void PrintTo(const TWideString& s, std::ostream* os)
{
    PrintTo(fileNameToBytes(s), os);
}
