// TWideString formatting through the system's wide engine. Kept apart from the
// rest of the string so that code which never formats does not pull the engine in.

#include <cstdarg>

#include "zarn_common/tbasicstring_impl.h"
#include "zarn_common/tformat.h"
#include "zarn_common/twidestring.h"

TWideString& TWideString::format(const char16_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    tbasicstring<TWideString, char16_t>::formatWith(*this, fmt, [&](char16_t* scratch, int size) {
        return vformatToBufferW(scratch, size, fmt, args);
    });
    va_end(args);
    return *this;
}
