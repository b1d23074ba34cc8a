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
