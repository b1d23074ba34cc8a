#pragma once
// The printf-style formatting engines behind TAnsiString::format and
// TWideString::format, with the SQL conversions %q, %Q and %w.

#include <cstdarg>
#include "zarn_common/zarn_defs.h"

// Formats into the caller's buffer of `size` units (NUL included). Returns the
// buffer when the text fit, else a block from malloc holding the whole text,
// which the caller copies and releases with free(). Never returns null.
char* vformatToBuffer(char* buffer, int size, const char* fmt, va_list args);
char16_t* vformatToBufferW(char16_t* buffer, int size, const char16_t* fmt, va_list args);

// TAnsiString::format carries the printf format attribute so that argument
// mismatches fail the build. GCC does not know the engine's own conversions
// (%q %Q %w %z %T and the "!" flag), so texts that use them go through
// TAnsiString::formatSql, the same engine without the attribute.
//
// Length letters: "l" reads a long (64-bit on Linux), "ll" a long long; there
// are no others. GCC accepts "%zu", "%hd" or "%jd", but here "%zu" is the %z
// conversion, which takes a text and frees it, and "h" or "j" ends the output:
// cast sizes to long long and use "%lld". %p prints upper-case hex digits
// without "0x" ("%#p" adds it). Floats keep 16 significant digits.

// Argument of the %T conversion: a text and a 32-bit word whose upper 31 bits
// (word / 2) give the number of units to append.
template <typename CharT>
struct tcountedTextT {
    const CharT* text { nullptr };
    uint32_t word { 0 };
};
using tcountedText = tcountedTextT<char>;
using tcountedTextW = tcountedTextT<char16_t>;
