// The text view of a byte buffer; lives beside the strings so that the buffer
// itself does not depend on them.

#include <climits>
#include <new>

#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"

// A buffer whose first byte is 0 gives an empty string, as TAnsiString::assign
// has it; a buffer longer than a string can hold is refused like any other
// allocation that cannot be made.
TAnsiString tdatabuffer::toAnsiString() const
{
    TAnsiString text;
    const int64_t readable = readableLength();
    if (readable <= 0)
        return text;
    if (readable > INT_MAX - 1)
        throw std::bad_alloc();
    text.assign(reinterpret_cast<const char*>(data), static_cast<int>(readable));
    return text;
}
