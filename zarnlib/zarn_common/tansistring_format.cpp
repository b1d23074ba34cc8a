// TAnsiString formatting through the system's narrow engine. Kept apart from
// the rest of the string so that code which never formats does not pull the
// engine in.

#include <cstdlib>
#include <cstring>

#include "zarn_common/tansistring.h"
#include "zarn_common/tformat.h"

namespace {

// Short texts are built on the stack; longer ones in the engine's own block.
constexpr int kScratchBytes = 512;

}  // namespace

// The text is built aside and taken over only when complete, so that the
// format and every argument may point into this string's own storage.
TAnsiString& TAnsiString::formatV(const char* fmt, va_list args)
{
    if (!fmt) {
        clear();
        return *this;
    }
    char scratch[kScratchBytes];
    char* text = vformatToBuffer(scratch, kScratchBytes, fmt, args);
    int len = static_cast<int>(strlen(text));
    if (len == 0)
        clear();
    else
        assign(text, len);
    if (text != scratch)
        free(text);
    return *this;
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
