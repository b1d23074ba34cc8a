/*
 * Implements a UTF-16 string class whose common work is done by the template tbasicstring, here
 * set up for char16_t. What is written out in full depends on 16-bit units, on path and file-name
 * rules or on converting: narrow text comes in through AnyToUnicode(), UTF-8 goes out through
 * convertFromUtf16(), and numbers are formatted by TAnsiString and then widened. Editing methods
 * such as erase() and trim() change the object and return it, so calls can be chained. Code here
 * that fills the buffer from narrow text keeps one order: reserve() room, write through buffer(),
 * then setLength().
 */
#include "zarn_common/twidestring.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "zarn_common/tansistring.h"
#include "zarn_common/tbasicstring_impl.h"
#include "zarn_common/tcharset.h"

using tshared = tbasicstring<TWideString, char16_t>;
// Lengths of narrow texts, with the same limit.
using tnarrow = tbasicstring<TAnsiString, char>;

int strlen16(const char16_t* text)
{
    return tshared::textLength(text);
}

int strcmp16(const char16_t* a, const char16_t* b)
{
    static const char16_t empty[1] = { 0 };
    if (!a) a = empty;
    if (!b) b = empty;
    // Stops at the first difference or at the end of both, so the subtraction gives 0 for equal
    // texts; "abc" against "abd" gives 99 - 100 = -1.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int asciiToWide(char16_t* out, const char* text, int count)
{
    if (!text)
        return out ? (out[0] = 0, 0) : 0;
    int n = count > 0 ? static_cast<int>(strnlen(text, static_cast<size_t>(count)))
                      : tnarrow::textLength(text);
    // A null out asks for the size. With a positive count the answer is count itself: for "abc"
    // and 10 it is 10, while a real conversion answers 3.
    if (!out)
        return count > 0 ? count : n;
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Units before this byte are already written and no NUL follows them, so after -1 the
        // content of out must not be used.
        if (c >= 0x80)
            return -1;
        out[i] = c;
    }
    out[n] = 0;
    return n;
}

TWideString::TWideString(const char16_t* text)
{
    assign(text, -1);
}

TWideString::TWideString(const char16_t* text, int n)
{
    // -1 stands for text up to its NUL; 0 and other negative counts leave the string empty.
    if (n > 0 || n == -1)
        assign(text, n);
}

TWideString::TWideString(const TWideString& other) { tshared::copyConstruct(*this, other); }
// Being noexcept lets standard containers such as std::vector move strings when they grow instead
// of copying them.
TWideString::TWideString(TWideString&& other) noexcept { adopt(other); }
TWideString::~TWideString() { releaseHeap(); }
TWideString& TWideString::operator=(const TWideString& other) { return tshared::copyAssign(*this, other); }
TWideString& TWideString::operator=(TWideString&& other) noexcept { return tshared::moveAssign(*this, other); }
void TWideString::adopt(TWideString& other) { tshared::adopt(*this, other); }
void TWideString::releaseHeap() { tshared::releaseHeap(*this); }
void TWideString::setLength(int n) { tshared::setLength(*this, n); }
TWideString& TWideString::assign(const char16_t* text, int n) { return tshared::assign(*this, text, n); }
bool TWideString::reserve(int n, bool keep) { return tshared::reserve(*this, n, keep); }

char16_t& TWideString::operator[](int index)
{
    tshared::checkIndex(*this, index, "TWideString::operator[]");
    return buffer()[index];
}

char16_t TWideString::operator[](int index) const
{
    tshared::checkIndex(*this, index, "TWideString::operator[]");
    return c_str()[index];
}

void TWideString::appendUnits(const char16_t* units, int n) { tshared::appendUnits(*this, units, n); }

TWideString& TWideString::operator+=(const TWideString& other)
{
    appendUnits(other.c_str(), other.m_length);
    return *this;
}

TWideString& TWideString::operator+=(const char16_t* text) { return tshared::appendText(*this, text, -1); }

TWideString& TWideString::operator+=(char16_t c)
{
    appendUnits(&c, 1);
    return *this;
}

TWideString& TWideString::append(const TWideString& other) { return tshared::appendString(*this, other); }
TWideString& TWideString::append(const char16_t* text, int n) { return tshared::appendText(*this, text, n); }
TWideString TWideString::operator+(const TWideString& other) const { return tshared::concat(*this, other); }

TWideString TWideString::operator+(const TAnsiString& narrow) const
{
    TWideString result(*this);
    if (!narrow.isEmpty()) {
        TWideString wide;
        // Goes by the ANSI charset rather than plain ASCII, so bytes from 0x80 up are passed to
        // the converter too.
        wide.fromAnsi(narrow.c_str());
        result += wide;
    }
    return result;
}

TWideString TWideString::operator+(const char* narrow) const
{
    TWideString result(*this);
    if (narrow && *narrow) {
        TWideString wide;
        wide.fromAnsi(narrow);
        result += wide;
    }
    return result;
}

TWideString& TWideString::insertChar(char16_t c, int index)
{
    // Negative indexes other than -1 go to the front here, unlike in Insert(), which sends every
    // position out of range to the end.
    if (index == -1 || index >= m_length)
        return Insert(&c, m_length, 1);
    return Insert(&c, index < 0 ? 0 : index, 1);
}

TWideString& TWideString::Insert(const char16_t* text, int position, int n)
{
    if (!text || n == 0 || !*text)
        return *this;
    int len = tshared::lengthUpTo(text, n);
    if (position < 0 || position > m_length)
        position = m_length;
    return tshared::insertUnits(*this, text, len, position);
}

TWideString& TWideString::erase(int index, int count)
{
    if (m_length == 0)
        return *this;
    // Negative indexes count from the end: in "abcdef", erase(-2, 1) becomes index 4, moves one
    // unit down and leaves "abcdf". With -7 the index is still negative and nothing changes.
    if (index < 0) index += m_length;
    if (index < 0 || index >= m_length)
        return *this;
    // A count of 0 or less, or one reaching the end, cuts everything from index on.
    if (count <= 0 || count >= m_length - index) {
        setLength(index);
        return *this;
    }
    char16_t* b = buffer();
    memmove(b + index, b + index + count, static_cast<size_t>(m_length - index - count) * 2);
    setLength(m_length - count);
    return *this;
}

// Without case the units are compared as values; with case as their
// little-endian bytes in memory order. Callers only test for 0.
int TWideString::compare(const char16_t* text, bool ignoreCase) const
{
    int textLen = tshared::textLength(text);
    int n = m_length < textLen ? m_length : textLen;
    const char16_t* own = c_str();
    for (int i = 0; i < n; ++i) {
        char16_t a = own[i];
        char16_t b = text[i];
        if (ignoreCase) {
            a = ttextunits::upperAscii(a);
            b = ttextunits::upperAscii(b);
            if (a != b)
                return static_cast<int>(a) - static_cast<int>(b);
        } else if (a != b) {
            // The low byte decides first: 0x0102 against 0x0201 gives 2 - 1 = 1, although its
            // value is smaller.
            int low = (a & 0xFF) - (b & 0xFF);
            return low != 0 ? low : (a >> 8) - (b >> 8);
        }
    }
    return m_length - textLen;
}

bool TWideString::startsWith(const char16_t* text, bool ignoreCase) const { return tshared::startsWith(*this, text, ignoreCase); }
bool TWideString::endsWith(const char16_t* text, bool ignoreCase) const { return tshared::endsWith(*this, text, ignoreCase); }
bool TWideString::operator==(const TWideString& other) const { return tshared::equals(*this, other); }
bool TWideString::operator==(const char16_t* text) const { return tshared::equals(*this, text); }
bool TWideString::operator<(const TWideString& other) const { return tshared::less(*this, other); }

bool TWideString::equalsAnsi(const char* text) const
{
    TWideString wide;
    wide.fromAnsi(text);
    return *this == wide;
}

TWideString& TWideString::trim()
{
    return tshared::trimWhere(*this, [](char16_t c) { return c == u' '; });
}

TWideString TWideString::substr(int start, int count) const { return tshared::substr(*this, start, count); }

TWideString& TWideString::replaceAll(const char16_t* find, const char16_t* replacement)
{
    return tshared::replaceAll(*this, find, replacement, false);
}

int TWideString::toInt() const
{
    return tshared::parseSaturating<int>(c_str(), INT_MIN, INT_MAX);
}

// Number texts are built narrow and widened; they are plain ASCII.
TWideString& TWideString::assignNarrowAscii(const char* text)
{
    clear();
    // This first call measures; the second writes and answers -1 for a byte outside ASCII, which
    // leaves the string empty.
    int n = asciiToWide(nullptr, text, 0);
    reserve(n, false);
    setLength(asciiToWide(buffer(), text, 0) < 0 ? 0 : n);
    return *this;
}

TWideString& TWideString::setInt(int value)
{
    // The temporary TAnsiString lives until the end of the whole expression, so its text stays
    // valid during the call.
    return assignNarrowAscii(TAnsiString().setInt(value).c_str());
}

TWideString& TWideString::setInt64(int64_t value)
{
    return assignNarrowAscii(TAnsiString().setInt64(value).c_str());
}

TWideString& TWideString::setDouble(double value)
{
    return assignNarrowAscii(TAnsiString().setFloat(value, 4).c_str());
}

TWideString& TWideString::setFileSize(int64_t bytes)
{
    return assignNarrowAscii(TAnsiString().setFileSize(bytes).c_str());
}

TWideString& TWideString::normalizePath(char16_t separator) { return tshared::normalizePath(*this, separator); }
TWideString& TWideString::appendPathSeparator() { return tshared::appendPathSeparator(*this); }

TWideString& TWideString::removeTrailingPathSeparator()
{
    // Takes off one separator at most: "a//" becomes "a/", and "/" alone becomes empty.
    if (m_length > 0 && c_str()[m_length - 1] == u'/')
        setLength(m_length - 1);
    return *this;
}

TWideString& TWideString::toSafeFileName()
{
    char16_t* b = buffer();
    int out = 0;
    // Compacts in place; out never gets ahead of i, so no unit is overwritten before it is read.
    // "a/b: c?" becomes "ab: c?" here and "ab--c-" below.
    for (int i = 0; i < m_length; ++i)
        if (b[i] != u'/' && b[i] != u'\\')
            b[out++] = b[i];
    setLength(out);
    for (int i = 0; i < m_length; ++i) {
        char16_t c = b[i];
        if (c == u'?' || c == u'*' || c == u'|' || c == u'=' || c == u' ' || c == u':')
            b[i] = u'-';
    }
    return *this;
}

// Only "/" ends the last component here: "\" is a name character on Linux.
TWideString& TWideString::extractFileExt()
{
    const char16_t* b = c_str();
    for (int i = m_length - 1; i >= 0; --i) {
        if (b[i] == u'/')
            break;
        // The last dot decides and is not kept: "x.tar.gz" gives "gz", ".profile" gives "profile";
        // "name." and "/a.b/file" give an empty string.
        if (b[i] == u'.') {
            if (i + 1 < m_length)
                return assign(b + i + 1, m_length - i - 1);
            break;
        }
    }
    clear();
    return *this;
}

TWideString& TWideString::toUpperAscii()
{
    char16_t* b = buffer();
    for (int i = 0; i < m_length; ++i)
        b[i] = ttextunits::upperAscii(b[i]);
    return *this;
}

size_t std::hash<TWideString>::operator()(const TWideString& text) const noexcept
{
    return std::hash<std::u16string_view>()(std::u16string_view(text.c_str(), size_t(text.length())));
}

TWideString& TWideString::convertFrom(const char* charset, const char* text, int n, int room)
{
    clear();
    if (!charset || !text || n == 0)
        return *this;
    reserve(room, false);
    // reserve(n) leaves room for a NUL after n units, as asciiToWide() also relies on; hence the +
    // 1.
    setLength(AnyToUnicode(charset, buffer(), capacity() + 1, text, n));
    return *this;
}

TWideString& TWideString::fromCharset(int mib, const char* text, int n)
{
    if (text && n < 0)
        n = tnarrow::textLength(text);
    const char* charset = charsetNameFromMib(mib);
    // Computed in 64 bits, because n = 1000000000 gives 3000000007, beyond the range of int,
    // before checkedLength() sees it.
    int room = n > 0 ? tshared::checkedLength(static_cast<int64_t>(n) * 3 + 7) : 0;
    return convertFrom(charset, text, n, room);
}

TWideString& TWideString::fromUtf8(const char* text)
{
    int n = tnarrow::textLength(text);
    // One unit per byte is enough: UTF-8 sequences of one to three bytes give one unit, four bytes
    // give two.
    return convertFrom("UTF-8", text, n, tshared::checkedLength(static_cast<int64_t>(n) + 2));
}

TWideString& TWideString::fromAnsi(const char* text)
{
    int n = tnarrow::textLength(text);
    return convertFrom(ansiCharsetName(), text, n, tshared::checkedLength(static_cast<int64_t>(n) + 2));
}

TWideString& TWideString::fromGb2312(const char* text)
{
    int n = tnarrow::textLength(text);
    return convertFrom("gb2312", text, n, tshared::checkedLength(static_cast<int64_t>(n) + 1));
}

TAnsiString TWideString::toUtf8() const
{
    TAnsiString result;
    if (m_length == 0)
        return result;
    int units = tshared::lengthUpTo(c_str(), m_length);
    int room = tshared::checkedLength(static_cast<int64_t>(m_length) * 3 + 3);
    // A unit needs at most three bytes. Six units make 6 * 3 + 3 = 21, which relies on the
    // capacity an empty TAnsiString already has; from seven units, 24, room is reserved.
    if (room >= 24)
        result.reserve(room, false);
    result.setLength(convertFromUtf16("UTF-8", result.data(), result.capacity(), c_str(), units));
    return result;
}

TAnsiString TWideString::toAnsi() const
{
    TAnsiString result;
    result.assignWide(c_str(), 1);
    return result;
}

TWideString& TWideString::assignAscii(const char* text)
{
    releaseHeap();
    if (!text)
        return *this;
    int n = tnarrow::textLength(text);
    // Every byte is checked before the first is written, so a text with a byte from 0x80 up is not
    // stored in part.
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return *this;
    reserve(n, false);
    asciiToWide(buffer(), text, 0);
    setLength(n);
    return *this;
}
