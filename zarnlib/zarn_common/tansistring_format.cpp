// TAnsiString formatting through the system's narrow engine. Kept apart from
// the rest of the string so that code which never formats does not pull the
// engine in.

#include "zarn_common/tansistring.h"
#include "zarn_common/tbasicstring_impl.h"
#include "zarn_common/tformat.h"

TAnsiString& TAnsiString::formatV(const char* fmt, va_list args)
{
    return tbasicstring<TAnsiString, char>::formatWith(*this, fmt, [&](char* scratch, int size) {
        return vformatToBuffer(scratch, size, fmt, args);
    });
}

TAnsiString& TAnsiString::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    formatV(fmt, args);
    va_end(args);
    return *this;
}

TAnsiString& TAnsiString::formatSql(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    formatV(fmt, args);
    va_end(args);
    return *this;
}
