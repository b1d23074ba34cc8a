#include "zarn_common/twidestring.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

// Largest capacity whose block (capacity + 1 units) and evenness still fit an int.
constexpr int64_t kMaxCapacity = INT_MAX - 1;

int checkedLength(int64_t n)
{
    if (n > kMaxCapacity)
        throw std::bad_alloc();
    return static_cast<int>(n);
}

int grownCapacity(int current, int wanted)
{
    int64_t cap = wanted;
    int64_t oneAndHalf = static_cast<int64_t>(current) * 3 / 2;
    if (oneAndHalf > cap) cap = oneAndHalf;
    if (cap < 32) cap = 32;
    if (cap & 1) ++cap;
    if (cap > kMaxCapacity) {
        if (wanted > kMaxCapacity)
            throw std::bad_alloc();
        cap = kMaxCapacity;
    }
    return static_cast<int>(cap);
}

char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool unitsEqual(const char16_t* a, const char16_t* b, int n, bool ignoreCase)
{
    if (!ignoreCase)
        return memcmp(a, b, static_cast<size_t>(n) * 2) == 0;
    for (int i = 0; i < n; ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

int unitsIn(const char16_t* text)
{
    return text ? strlen16(text) : 0;
}

char16_t* newBlock(int capacity)
{
    return new char16_t[static_cast<size_t>(capacity) + 1];
}

}  // namespace

int strlen16(const char16_t* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n]) ++n;
    return checkedLength(static_cast<int64_t>(n));
}

int strcmp16(const char16_t* a, const char16_t* b)
{
    static const char16_t empty[1] = { 0 };
    if (!a) a = empty;
    if (!b) b = empty;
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
                      : checkedLength(static_cast<int64_t>(strlen(text)));
    if (!out)
        return count > 0 ? count : n;
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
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
    if (n > 0 || n == -1)
        assign(text, n);
}

TWideString::TWideString(const TWideString& other)
{
    if (other.isInline()) {
        memcpy(m_inline, other.m_inline, sizeof(m_inline));
        m_length = other.m_length;
        return;
    }
    int cap = other.m_length < 32 ? 32 : other.m_length;
    if (cap & 1) cap = checkedLength(static_cast<int64_t>(cap) + 1);
    m_heap = newBlock(cap);
    memcpy(m_heap, other.m_heap, (static_cast<size_t>(other.m_length) + 1) * 2);
    m_length = other.m_length;
    m_capacity = static_cast<uint32_t>(cap);
}

TWideString::TWideString(TWideString&& other) noexcept
{
    adopt(other);
}

TWideString::~TWideString()
{
    releaseHeap();
}

TWideString& TWideString::operator=(const TWideString& other)
{
    if (this == &other)
        return *this;
    if (other.m_length == 0) {
        clear();
        return *this;
    }
    return assign(other.c_str(), other.m_length);
}

TWideString& TWideString::operator=(TWideString&& other) noexcept
{
    if (this != &other) {
        releaseHeap();
        adopt(other);
    }
    return *this;
}

void TWideString::adopt(TWideString& other)
{
    if (other.isInline())
        memcpy(m_inline, other.m_inline, sizeof(m_inline));
    else
        m_heap = other.m_heap;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_capacity = kInlineCapacity;
    other.m_length = 0;
    other.m_inline[0] = 0;
}

void TWideString::releaseHeap()
{
    if (!isInline())
        delete[] m_heap;
    m_capacity = kInlineCapacity;
    m_length = 0;
    m_inline[0] = 0;
}

void TWideString::setLength(int n)
{
    if (n < 0) n = 0;
    if (n > capacity()) n = capacity();
    m_length = n;
    buffer()[n] = 0;
}

TWideString& TWideString::assign(const char16_t* text, int n)
{
    if (!text || !*text || n == 0) {
        clear();
        return *this;
    }
    if (n < 0)
        n = strlen16(text);
    const char16_t* own = c_str();
    if (text >= own && text < own + m_length) {
        int remaining = static_cast<int>(own + m_length - text);
        if (n > remaining) n = remaining;
        if (text == own && n == m_length)
            return *this;
        memmove(buffer(), text, static_cast<size_t>(n) * 2);  // a piece of the own text always fits
        setLength(n);
        return *this;
    }
    if (n > capacity())
        reserve(n, false);
    memcpy(buffer(), text, static_cast<size_t>(n) * 2);
    setLength(n);
    return *this;
}

bool TWideString::reserve(int n, bool keep)
{
    if (n < 0) n = 0;
    int current = capacity();
    if (n <= current)
        return true;
    int cap = grownCapacity(current, n);
    char16_t* block = newBlock(cap);
    if (keep && m_length > 0) {
        memcpy(block, c_str(), (static_cast<size_t>(m_length) + 1) * 2);
    } else {
        block[0] = 0;
        m_length = 0;
    }
    if (!isInline())
        delete[] m_heap;
    m_heap = block;
    m_capacity = static_cast<uint32_t>(cap);
    return true;
}

char16_t& TWideString::operator[](int index)
{
    if (index < 0 || index >= m_length)
        throw std::out_of_range("TWideString::operator[]");
    return buffer()[index];
}

char16_t TWideString::operator[](int index) const
{
    if (index < 0 || index >= m_length)
        throw std::out_of_range("TWideString::operator[]");
    return c_str()[index];
}

// Appends n units that may lie inside this string's own storage.
void TWideString::appendUnits(const char16_t* units, int n)
{
    if (n <= 0)
        return;
    int newLength = checkedLength(static_cast<int64_t>(m_length) + n);
    if (newLength > capacity()) {
        const char16_t* own = c_str();
        if (units >= own && units <= own + m_length) {
            ptrdiff_t offset = units - own;
            reserve(newLength, true);
            units = c_str() + offset;
        } else {
            reserve(newLength, true);
        }
    }
    memmove(buffer() + m_length, units, static_cast<size_t>(n) * 2);
    setLength(newLength);
}

TWideString& TWideString::operator+=(const TWideString& other)
{
    appendUnits(other.c_str(), other.m_length);
    return *this;
}

TWideString& TWideString::operator+=(const char16_t* text)
{
    appendUnits(text, unitsIn(text));
    return *this;
}

TWideString& TWideString::operator+=(char16_t c)
{
    appendUnits(&c, 1);
    return *this;
}

TWideString& TWideString::append(const TWideString& other)
{
    if (this == &other) {
        appendUnits(c_str(), m_length);
        return *this;
    }
    const char16_t* text = other.c_str();
    int n = 0;
    while (n < other.m_length && text[n]) ++n;
    appendUnits(text, n);
    return *this;
}

TWideString& TWideString::append(const char16_t* text, int n)
{
    if (!text)
        return *this;
    int len = 0;
    while ((n < 0 || len < n) && text[len]) len = checkedLength(static_cast<int64_t>(len) + 1);
    appendUnits(text, len);
    return *this;
}

TWideString TWideString::operator+(const TWideString& other) const
{
    TWideString result(*this);
    result += other;
    return result;
}

TWideString TWideString::operator+(const TAnsiString& narrow) const
{
    TWideString result(*this);
    if (!narrow.isEmpty()) {
        TWideString wide;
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
    if (index == -1 || index >= m_length)
        return Insert(&c, m_length, 1);
    return Insert(&c, index < 0 ? 0 : index, 1);
}

TWideString& TWideString::Insert(const char16_t* text, int position, int n)
{
    if (!text || n == 0 || !*text)
        return *this;
    int len = 0;
    while ((n < 0 || len < n) && text[len]) len = checkedLength(static_cast<int64_t>(len) + 1);
    if (position < 0 || position > m_length)
        position = m_length;
    const char16_t* own = c_str();
    std::unique_ptr<char16_t[]> aside;
    if (text >= own && text <= own + capacity()) {
        aside.reset(new char16_t[static_cast<size_t>(len)]);
        memcpy(aside.get(), text, static_cast<size_t>(len) * 2);
        text = aside.get();
    }
    int newLength = checkedLength(static_cast<int64_t>(m_length) + len);
    reserve(newLength, true);
    char16_t* b = buffer();
    memmove(b + position + len, b + position, static_cast<size_t>(m_length - position) * 2);
    memcpy(b + position, text, static_cast<size_t>(len) * 2);
    setLength(newLength);
    return *this;
}

TWideString& TWideString::erase(int index, int count)
{
    if (m_length == 0)
        return *this;
    if (index < 0) index += m_length;
    if (index < 0 || index >= m_length)
        return *this;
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
    int textLen = unitsIn(text);
    int n = m_length < textLen ? m_length : textLen;
    const char16_t* own = c_str();
    for (int i = 0; i < n; ++i) {
        char16_t a = own[i];
        char16_t b = text[i];
        if (ignoreCase) {
            a = upperAscii(a);
            b = upperAscii(b);
            if (a != b)
                return static_cast<int>(a) - static_cast<int>(b);
        } else if (a != b) {
            int low = (a & 0xFF) - (b & 0xFF);
            return low != 0 ? low : (a >> 8) - (b >> 8);
        }
    }
    return m_length - textLen;
}

bool TWideString::startsWith(const char16_t* text, bool ignoreCase) const
{
    int n = unitsIn(text);
    return n <= m_length && (n == 0 || unitsEqual(c_str(), text, n, ignoreCase));
}

bool TWideString::endsWith(const char16_t* text, bool ignoreCase) const
{
    int n = unitsIn(text);
    return n <= m_length && (n == 0 || unitsEqual(c_str() + m_length - n, text, n, ignoreCase));
}

bool TWideString::operator==(const TWideString& other) const
{
    return m_length == other.m_length && unitsEqual(c_str(), other.c_str(), m_length, false);
}

bool TWideString::operator==(const char16_t* text) const
{
    int n = unitsIn(text);
    return n == m_length && (n == 0 || unitsEqual(c_str(), text, n, false));
}

bool TWideString::operator<(const TWideString& other) const
{
    int n = m_length < other.m_length ? m_length : other.m_length;
    const char16_t* a = c_str();
    const char16_t* b = other.c_str();
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return m_length < other.m_length;
}

bool TWideString::equalsAnsi(const char* text) const
{
    TWideString wide;
    wide.fromAnsi(text);
    return *this == wide;
}

TWideString& TWideString::trim()
{
    const char16_t* b = c_str();
    int start = 0;
    int end = m_length;
    while (start < end && b[start] == u' ') ++start;
    while (end > start && b[end - 1] == u' ') --end;
    if (start > 0)
        memmove(buffer(), b + start, static_cast<size_t>(end - start) * 2);
    setLength(end - start);
    return *this;
}

TWideString TWideString::substr(int start, int count) const
{
    if (start < 0) start = 0;
    if (start >= m_length || count == 0)
        return TWideString();
    if (count < 0 || count > m_length - start)
        count = m_length - start;
    TWideString result;
    result.appendUnits(c_str() + start, count);
    return result;
}

TWideString& TWideString::replaceAll(const char16_t* find, const char16_t* replacement)
{
    int findLen = unitsIn(find);
    if (findLen == 0 || m_length == 0)
        return *this;
    int replacementLen = unitsIn(replacement);
    const char16_t* text = c_str();
    TWideString result;
    int pos = 0;
    while (pos <= m_length - findLen) {
        int hit = -1;
        for (int i = pos; i <= m_length - findLen; ++i) {
            if (unitsEqual(text + i, find, findLen, false)) {
                hit = i;
                break;
            }
        }
        if (hit < 0)
            break;
        result.appendUnits(text + pos, hit - pos);
        result.appendUnits(replacement, replacementLen);
        pos = hit + findLen;
    }
    result.appendUnits(text + pos, m_length - pos);
    *this = std::move(result);
    return *this;
}

int TWideString::toInt() const
{
    const char16_t* p = c_str();
    while (*p == u' ' || (*p >= 9 && *p <= 13)) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    int64_t value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + (*p - u'0');
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Number texts are built narrow and widened; they are plain ASCII.
TWideString& TWideString::assignNarrowAscii(const char* text)
{
    clear();
    int n = asciiToWide(nullptr, text, 0);
    reserve(n, false);
    setLength(asciiToWide(buffer(), text, 0) < 0 ? 0 : n);
    return *this;
}

TWideString& TWideString::setInt(int value)
{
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

TWideString& TWideString::normalizePath(char16_t separator)
{
    if (m_length == 0)
        return *this;
    const char16_t sep = separator ? separator : u'/';
    auto isSep = [sep](char16_t c) { return c == u'/' || c == sep; };
    char16_t* b = buffer();
    int out = 0;
    int in = 0;
    bool dropNextRun = false;
    if (m_length >= 2 && isSep(b[0]) && isSep(b[1])) {
        out = in = 2;  // a network prefix keeps both units as they are
        dropNextRun = b[1] == sep;
    } else if (isSep(b[0])) {
        b[0] = sep;
        out = in = 1;
        dropNextRun = true;
    }
    if (dropNextRun)
        while (in < m_length && isSep(b[in])) ++in;
    while (in < m_length) {
        if (isSep(b[in])) {
            while (in < m_length && isSep(b[in])) ++in;
            b[out++] = sep;
        } else {
            b[out++] = b[in++];
        }
    }
    setLength(out);
    return *this;
}

TWideString& TWideString::appendPathSeparator()
{
    if (m_length == 0 || c_str()[m_length - 1] != u'/')
        appendUnits(u"/", 1);
    return *this;
}

TWideString& TWideString::removeTrailingPathSeparator()
{
    if (m_length > 0 && c_str()[m_length - 1] == u'/')
        setLength(m_length - 1);
    return *this;
}

TWideString& TWideString::toSafeFileName()
{
    char16_t* b = buffer();
    int out = 0;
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
        if (b[i] == u'.') {
            if (i + 1 < m_length)
                return assign(b + i + 1, m_length - i - 1);
            break;
        }
    }
    clear();
    return *this;
}

TWideString& TWideString::convertFrom(const char* charset, const char* text, int n, int room)
{
    clear();
    if (!charset || !text || n == 0)
        return *this;
    reserve(room, false);
    setLength(AnyToUnicode(charset, buffer(), capacity() + 1, text, n));
    return *this;
}

TWideString& TWideString::fromCharset(int mib, const char* text, int n)
{
    if (text && n < 0)
        n = checkedLength(static_cast<int64_t>(strlen(text)));
    const char* charset = charsetNameFromMib(mib);
    int room = n > 0 ? checkedLength(static_cast<int64_t>(n) * 3 + 7) : 0;
    return convertFrom(charset, text, n, room);
}

TWideString& TWideString::fromUtf8(const char* text)
{
    int n = text ? checkedLength(static_cast<int64_t>(strlen(text))) : 0;
    return convertFrom("UTF-8", text, n, checkedLength(static_cast<int64_t>(n) + 2));
}

TWideString& TWideString::fromAnsi(const char* text)
{
    int n = text ? checkedLength(static_cast<int64_t>(strlen(text))) : 0;
    return convertFrom(ansiCharsetName(), text, n, checkedLength(static_cast<int64_t>(n) + 2));
}

TWideString& TWideString::fromGb2312(const char* text)
{
    int n = text ? checkedLength(static_cast<int64_t>(strlen(text))) : 0;
    return convertFrom("gb2312", text, n, checkedLength(static_cast<int64_t>(n) + 1));
}

TAnsiString TWideString::toUtf8() const
{
    TAnsiString result;
    if (m_length == 0)
        return result;
    int units = 0;
    while (units < m_length && c_str()[units]) ++units;
    int room = checkedLength(static_cast<int64_t>(m_length) * 3 + 3);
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
    int n = checkedLength(static_cast<int64_t>(strlen(text)));
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return *this;
    reserve(n, false);
    asciiToWide(buffer(), text, 0);
    setLength(n);
    return *this;
}
