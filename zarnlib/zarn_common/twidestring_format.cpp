// TWideString formatting through the system's wide engine. Kept apart from the
// rest of the string so that code which never formats does not pull the engine in.

#include <cstdarg>
#include <cstdlib>

#include "zarn_common/tformat.h"
#include "zarn_common/twidestring.h"

namespace {

// Short texts are built on the stack; longer ones in the engine's own block.
constexpr int kScratchUnits = 256;

}  // namespace

// The text is built aside and taken over only when complete, so that the
// format and every argument may point into this string's own storage.
TWideString& TWideString::format(const char16_t* fmt, ...)
{
    if (!fmt) {
        clear();
        return *this;
    }
    char16_t scratch[kScratchUnits];
    va_list args;
    va_start(args, fmt);
    char16_t* text = vformatToBufferW(scratch, kScratchUnits, fmt, args);
    va_end(args);
    int len = strlen16(text);
    if (len == 0)
        clear();
    else
        assign(text, len);
    if (text != scratch)
        free(text);
    return *this;
}
