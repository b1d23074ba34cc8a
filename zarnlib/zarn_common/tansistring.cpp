#include "zarn_common/tansistring.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace {

// Largest capacity whose block size (capacity + 1) and evenness still fit an int.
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

unsigned char upperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

bool bytesEqual(const char* a, const char* b, int n, bool ignoreCase)
{
    if (!ignoreCase)
        return memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (int i = 0; i < n; ++i)
        if (upperAscii(static_cast<unsigned char>(a[i])) != upperAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int textLength(const char* text)
{
    return text ? checkedLength(static_cast<int64_t>(strlen(text))) : 0;
}


}  // namespace

TAnsiString::TAnsiString(const char* text)
{
    assign(text, -1);
}

TAnsiString::TAnsiString(const char* text, int n)
{
    if (n > 0 || n == -1)
        assign(text, n);
}

TAnsiString::TAnsiString(const TAnsiString& other)
{
    if (other.isInline()) {
        memcpy(m_inline, other.m_inline, sizeof(m_inline));
        m_length = other.m_length;
        return;
    }
    int cap = other.m_length < 32 ? 32 : other.m_length;
    if (cap & 1) cap = checkedLength(static_cast<int64_t>(cap) + 1);
    m_heap = new char[static_cast<size_t>(cap) + 1];
    memcpy(m_heap, other.m_heap, static_cast<size_t>(other.m_length) + 1);
    m_length = other.m_length;
    m_capacity = static_cast<uint32_t>(cap);
}

TAnsiString::TAnsiString(TAnsiString&& other) noexcept
{
    adopt(other);
}

TAnsiString::~TAnsiString()
{
    releaseHeap();
}

TAnsiString& TAnsiString::operator=(const TAnsiString& other)
{
    if (this == &other)
        return *this;
    if (other.m_length == 0) {
        clear();
        return *this;
    }
    return assign(other.c_str(), other.m_length);
}

TAnsiString& TAnsiString::operator=(TAnsiString&& other) noexcept
{
    if (this != &other) {
        releaseHeap();
        adopt(other);
    }
    return *this;
}

void TAnsiString::adopt(TAnsiString& other)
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

void TAnsiString::releaseHeap()
{
    if (!isInline())
        delete[] m_heap;
    m_capacity = kInlineCapacity;
    m_length = 0;
    m_inline[0] = 0;
}

void TAnsiString::setLength(int n)
{
    if (n < 0) n = 0;
    if (n > capacity()) n = capacity();
    m_length = n;
    buffer()[n] = 0;
}

TAnsiString& TAnsiString::assign(const char* text, int n)
{
    if (!text || !*text || n == 0) {
        clear();
        return *this;
    }
    if (n < 0)
        n = textLength(text);
    const char* own = c_str();
    if (text >= own && text < own + m_length) {
        int remaining = static_cast<int>(own + m_length - text);
        if (n > remaining) n = remaining;
        if (text == own && n == m_length)
            return *this;
        memmove(buffer(), text, static_cast<size_t>(n));  // a piece of the own text always fits
        setLength(n);
        return *this;
    }
    if (n > capacity())
        reserve(n, false);
    memcpy(buffer(), text, static_cast<size_t>(n));
    setLength(n);
    return *this;
}

bool TAnsiString::reserve(int n, bool keep)
{
    if (n < 0) n = 0;
    int current = capacity();
    if (n <= current)
        return true;
    int cap = grownCapacity(current, n);
    char* block = new char[static_cast<size_t>(cap) + 1];
    if (keep && m_length > 0) {
        memcpy(block, c_str(), static_cast<size_t>(m_length) + 1);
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

char& TAnsiString::operator[](int index)
{
    if (index < 0 || index >= m_length)
        throw std::out_of_range("TAnsiString::operator[]");
    return buffer()[index];
}

char TAnsiString::operator[](int index) const
{
    if (index < 0 || index >= m_length)
        throw std::out_of_range("TAnsiString::operator[]");
    return c_str()[index];
}

// Appends n bytes that may lie inside this string's own storage.
void TAnsiString::appendBytes(const char* bytes, int n)
{
    if (n <= 0)
        return;
    int newLength = checkedLength(static_cast<int64_t>(m_length) + n);
    if (newLength > capacity()) {
        const char* own = c_str();
        if (bytes >= own && bytes <= own + m_length) {
            ptrdiff_t offset = bytes - own;
            reserve(newLength, true);
            bytes = c_str() + offset;
        } else {
            reserve(newLength, true);
        }
    }
    memmove(buffer() + m_length, bytes, static_cast<size_t>(n));
    setLength(newLength);
}

TAnsiString& TAnsiString::operator+=(const TAnsiString& other)
{
    appendBytes(other.c_str(), other.m_length);
    return *this;
}

TAnsiString& TAnsiString::operator+=(const char* text)
{
    if (text)
        appendBytes(text, textLength(text));
    return *this;
}

TAnsiString& TAnsiString::operator+=(char c)
{
    appendBytes(&c, 1);
    return *this;
}

TAnsiString& TAnsiString::append(const TAnsiString& other)
{
    if (this == &other) {
        appendBytes(c_str(), m_length);
        return *this;
    }
    appendBytes(other.c_str(), static_cast<int>(strnlen(other.c_str(), static_cast<size_t>(other.m_length))));
    return *this;
}

TAnsiString& TAnsiString::append(const char* text, int n)
{
    if (!text)
        return *this;
    size_t len = n < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(n));
    appendBytes(text, checkedLength(static_cast<int64_t>(len)));
    return *this;
}

TAnsiString TAnsiString::operator+(const TAnsiString& other) const
{
    TAnsiString result(*this);
    result += other;
    return result;
}

TAnsiString operator+(const TAnsiString& left, const char* right)
{
    TAnsiString result(left);
    result += right;
    return result;
}

TAnsiString& TAnsiString::Insert(const char* text, int position)
{
    int n = textLength(text);
    if (n == 0)
        return *this;
    if (position < 0 || position > m_length)
        position = position < 0 ? 0 : m_length;
    const char* own = c_str();
    std::unique_ptr<char[]> aside;
    if (text >= own && text <= own + capacity()) {
        aside.reset(new char[static_cast<size_t>(n)]);
        memcpy(aside.get(), text, static_cast<size_t>(n));
        text = aside.get();
    }
    int newLength = checkedLength(static_cast<int64_t>(m_length) + n);
    reserve(newLength, true);
    char* b = buffer();
    memmove(b + position + n, b + position, static_cast<size_t>(m_length - position));
    memcpy(b + position, text, static_cast<size_t>(n));
    setLength(newLength);
    return *this;
}

TAnsiString& TAnsiString::removeFirstChar()
{
    if (m_length > 0) {
        char* b = buffer();
        memmove(b, b + 1, static_cast<size_t>(m_length));
        setLength(m_length - 1);
    }
    return *this;
}

int TAnsiString::compare(const char* text, bool ignoreCase) const
{
    int textLen = textLength(text);
    int n = m_length < textLen ? m_length : textLen;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < n; ++i) {
        unsigned char x = ignoreCase ? upperAscii(a[i]) : a[i];
        unsigned char y = ignoreCase ? upperAscii(b[i]) : b[i];
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    return m_length - textLen;
}

bool TAnsiString::startsWith(const char* text, bool ignoreCase) const
{
    int n = textLength(text);
    return n <= m_length && (n == 0 || bytesEqual(c_str(), text, n, ignoreCase));
}

bool TAnsiString::endsWith(const char* text, bool ignoreCase) const
{
    int n = textLength(text);
    return n <= m_length && (n == 0 || bytesEqual(c_str() + m_length - n, text, n, ignoreCase));
}

// SuperFastHash, except that every byte is read as a signed value and
// sign-extended: cache folder names are derived from it, so the sign
// extension must stay exactly as it is.
uint32_t TAnsiString::hashCode() const
{
    int len = m_length;
    if (len <= 0)
        return 0;
    const signed char* p = reinterpret_cast<const signed char*>(c_str());
    auto word = [](const signed char* q) {
        return static_cast<uint32_t>(static_cast<int32_t>(q[0]) + 256 * static_cast<int32_t>(q[1]));
    };
    uint32_t h = static_cast<uint32_t>(len);
    int rem = len & 3;
    for (int groups = len >> 2; groups > 0; --groups, p += 4) {
        h += word(p);
        h ^= (h << 16) ^ (word(p + 2) << 11);
        h += h >> 11;
    }
    switch (rem) {
    case 3:
        h += word(p);
        h ^= h << 16;
        h ^= static_cast<uint32_t>(static_cast<int32_t>(p[2])) << 18;
        h += h >> 11;
        break;
    case 2:
        h += word(p);
        h ^= h << 11;
        h += h >> 17;
        break;
    case 1:
        h += static_cast<uint32_t>(static_cast<int32_t>(p[0]));
        h ^= h << 10;
        h += h >> 1;
        break;
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    h += h >> 6;
    return h;
}

bool TAnsiString::operator==(const TAnsiString& other) const
{
    return m_length == other.m_length && memcmp(c_str(), other.c_str(), static_cast<size_t>(m_length)) == 0;
}

bool TAnsiString::operator==(const char* text) const
{
    int n = textLength(text);
    return n == m_length && (n == 0 || memcmp(c_str(), text, static_cast<size_t>(n)) == 0);
}

bool TAnsiString::operator<(const TAnsiString& other) const
{
    int n = m_length < other.m_length ? m_length : other.m_length;
    int r = memcmp(c_str(), other.c_str(), static_cast<size_t>(n));
    return r != 0 ? r < 0 : m_length < other.m_length;
}

TAnsiString& TAnsiString::trim(const char* set)
{
    const char* chars = (set && *set) ? set : " ";
    auto inSet = [chars](char c) { return c != 0 && strchr(chars, c) != nullptr; };
    const char* b = c_str();
    int start = 0;
    int end = m_length;
    while (start < end && inSet(b[start])) ++start;
    while (end > start && inSet(b[end - 1])) --end;
    if (start > 0)
        memmove(buffer(), b + start, static_cast<size_t>(end - start));
    setLength(end - start);
    return *this;
}

TAnsiString TAnsiString::substr(int start, int count) const
{
    if (start < 0) start = 0;
    if (start >= m_length || count == 0)
        return TAnsiString();
    if (count < 0 || count > m_length - start)
        count = m_length - start;
    TAnsiString result;
    result.appendBytes(c_str() + start, count);
    return result;
}

TAnsiString& TAnsiString::replaceAll(const char* find, const char* replacement, bool ignoreCase)
{
    int findLen = textLength(find);
    if (findLen == 0 || m_length == 0)
        return *this;
    int replacementLen = textLength(replacement);
    const char* text = c_str();
    TAnsiString result;
    int pos = 0;
    while (pos <= m_length - findLen) {
        int hit = -1;
        for (int i = pos; i <= m_length - findLen; ++i) {
            if (bytesEqual(text + i, find, findLen, ignoreCase)) {
                hit = i;
                break;
            }
        }
        if (hit < 0)
            break;
        result.appendBytes(text + pos, hit - pos);
        result.appendBytes(replacement, replacementLen);
        pos = hit + findLen;
    }
    result.appendBytes(text + pos, m_length - pos);
    *this = std::move(result);
    return *this;
}

TAnsiString& TAnsiString::trimParentheses()
{
    while (m_length >= 2 && c_str()[0] == '(' && c_str()[m_length - 1] == ')') {
        char* b = buffer();
        memmove(b, b + 1, static_cast<size_t>(m_length - 2));
        setLength(m_length - 2);
    }
    return *this;
}

TAnsiString& TAnsiString::assignParenthesized(const char* text)
{
    const char* open = text ? strchr(text, '(') : nullptr;
    const char* close = open ? strchr(open + 1, ')') : nullptr;
    if (!close || close == open + 1) {
        clear();
        return *this;
    }
    return assign(open + 1, static_cast<int>(close - open - 1));
}

namespace {

// A separator found in a field scan: its first byte and the byte after it (after
// the whole run with EXTRACT_MERGE_RUNS); start -1 when none follows.
struct tseparator {
    int start { -1 };
    int end { -1 };
    bool quoteReachedEnd { false };
};

struct tfieldscan {
    const char* text;
    int textLen;
    const char* separators;
    int sepLen;
    int flags;
    const char* quotes;

    bool charIsSeparator(char c) const
    {
        for (int i = 0; i < sepLen; ++i) {
            if (flags & EXTRACT_IGNORE_CASE) {
                if (upperAscii(static_cast<unsigned char>(c)) == upperAscii(static_cast<unsigned char>(separators[i])))
                    return true;
            } else if (c == separators[i]) {
                return true;
            }
        }
        return false;
    }

    bool wholeSeparatorAt(int pos) const
    {
        return pos + sepLen <= textLen && bytesEqual(text + pos, separators, sepLen, flags & EXTRACT_IGNORE_CASE);
    }

    // Next whole separator at or after `from`, skipping one that lies in or
    // overlaps the field's first quoted region; -1 when there is none.
    int findWholeSeparator(int from) const
    {
        int quoteOpen = -1;
        int quoteClose = -1;
        if (quotes && quotes[0] && quotes[1]) {
            const char* open = static_cast<const char*>(memchr(text + from, quotes[0], textLen - from));
            if (open) {
                int o = static_cast<int>(open - text);
                const char* close = static_cast<const char*>(memchr(open + 1, quotes[1], textLen - o - 1));
                if (close) {
                    quoteOpen = o;
                    quoteClose = static_cast<int>(close - text);
                }
            }
        }
        for (int pos = from; pos + sepLen <= textLen;) {
            if (!wholeSeparatorAt(pos)) {
                ++pos;
                continue;
            }
            if (quoteOpen >= 0 && pos <= quoteClose && pos + sepLen > quoteOpen) {
                pos = quoteClose + 1;
                continue;
            }
            return pos;
        }
        return -1;
    }

    // Character-set mode: a quoted region is skipped whole; one that reaches
    // the end of the text ends the scan.
    tseparator findCharSeparator(int from) const
    {
        tseparator sep;
        const bool quoted = quotes && quotes[0] && quotes[1];
        for (int pos = from; pos < textLen;) {
            char c = text[pos];
            if (quoted && c == quotes[0]) {
                const char* close = static_cast<const char*>(memchr(text + pos + 1, quotes[1], textLen - pos - 1));
                if (close) {
                    pos = static_cast<int>(close - text) + 1;
                    sep.quoteReachedEnd = pos >= textLen;
                    continue;
                }
            }
            if (charIsSeparator(c)) {
                sep.start = pos;
                sep.end = pos + 1;
                while ((flags & EXTRACT_MERGE_RUNS) && sep.end < textLen && charIsSeparator(text[sep.end]))
                    ++sep.end;
                break;
            }
            ++pos;
        }
        return sep;
    }

    tseparator next(int from) const
    {
        if (!(flags & EXTRACT_WHOLE_SEPARATOR))
            return findCharSeparator(from);
        tseparator sep;
        sep.start = findWholeSeparator(from);
        if (sep.start >= 0) {
            sep.end = sep.start + sepLen;
            while ((flags & EXTRACT_MERGE_RUNS) && wholeSeparatorAt(sep.end))
                sep.end += sepLen;
        }
        return sep;
    }
};

}  // namespace

TAnsiString& TAnsiString::extractField(const char* text, const char* separators, int n, int flags, int* nextPos,
                                       const char* quotes)
{
    if (nextPos) *nextPos = -1;
    if (n < 0) n = 0;
    int textLen = textLength(text);
    if (textLen == 0) {
        clear();
        return *this;
    }
    int sepLen = textLength(separators);
    if (sepLen == 0) {
        if (n == 0 && (flags & EXTRACT_WHOLE_IF_NONE))
            return assign(text, textLen);
        clear();
        return *this;
    }
    if (sepLen == 1) flags |= EXTRACT_WHOLE_SEPARATOR;
    tfieldscan scan { text, textLen, separators, sepLen, flags, quotes };

    int field = 0;
    int fieldStart = 0;
    while (true) {
        tseparator sep = scan.next(fieldStart);
        if (sep.quoteReachedEnd) {
            // The end of a quoted region at the end of the text closes the field.
            if (field == n)
                return assign(text + fieldStart, textLen - fieldStart);
            clear();
            return *this;
        }
        if (sep.start < 0) {
            if (field == n && field > 0)
                return assign(text + fieldStart, textLen - fieldStart);
            if (n == 0 && field == 0 && (flags & EXTRACT_WHOLE_IF_NONE))
                return assign(text, textLen);
            clear();
            return *this;
        }
        if (field == n) {
            if (nextPos && sep.end < textLen) *nextPos = sep.end;
            return assign(text + fieldStart, sep.start - fieldStart);
        }
        ++field;
        fieldStart = sep.end;
    }
}

TAnsiString& TAnsiString::normalizePath(char separator)
{
    if (m_length == 0)
        return *this;
    const char sep = separator ? separator : '/';
    auto isSep = [sep](char c) { return c == '/' || c == sep; };
    char* b = buffer();
    int out = 0;
    int in = 0;
    bool dropNextRun = false;
    if (m_length >= 2 && isSep(b[0]) && isSep(b[1])) {
        out = in = 2;  // a network prefix keeps both bytes as they are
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

TAnsiString& TAnsiString::appendPathSeparator()
{
    if (m_length == 0 || c_str()[m_length - 1] != '/')
        appendBytes("/", 1);
    return *this;
}

TAnsiString& TAnsiString::assignWide(const char16_t* text, int mode)
{
    int units = text ? strlen16(text) : 0;
    clear();
    if (units == 0)
        return *this;
    reserve(checkedLength(static_cast<int64_t>(units) * 3 + 4), false);
    const char* charset = mode == 1 ? ansiCharsetName() : "UTF-8";
    int written = convertFromUtf16(charset, buffer(), capacity(), text, units, mode == 1);
    setLength(written);
    return *this;
}

TWideString TAnsiString::toWide(int mib) const
{
    TWideString result;
    result.fromCharset(mib, c_str(), -1);
    return result;
}

TAnsiString& TAnsiString::ansiToUtf8()
{
    TWideString wide;
    wide.fromAnsi(c_str());
    if (wide.isEmpty())
        return *this;
    return *this = wide.toUtf8();
}

TAnsiString& TAnsiString::utf8ToAnsi()
{
    int len = textLength(c_str());
    if (len == 0)
        return *this;
    // An ANSI text is never longer than its UTF-8 form plus a few bytes of
    // shift state.
    TAnsiString converted;
    converted.reserve(checkedLength(static_cast<int64_t>(len) * 2 + 8), false);
    int written = AnyToAny(ansiCharsetName(), converted.buffer(), converted.capacity(), c_str());
    if (written > 0) {
        converted.setLength(written);
        *this = std::move(converted);
    }
    return *this;
}

TAnsiString strExtractFileDir(const char* path)
{
    const char* slash = path ? strrchr(path, '/') : nullptr;
    if (!slash)
        return TAnsiString();
    return TAnsiString(path, static_cast<int>(slash - path + 1));
}
