/*
 * Implements the byte string: construction, editing, comparison, hashing, field extraction and
 * charset conversion. Work that does not depend on the character type is forwarded to the shared
 * tbasicstring template, while byte-specific steps are written out here. Editing methods change
 * the object in place and mostly return it, so calls can be chained. Code that writes through
 * buffer() has to follow up with setLength, so that the stored length matches the bytes. The
 * conversions reserve room for the worst case first, because the converters write straight into
 * the buffer.
 */
#include "zarn_common/tansistring.h"

#include <cstring>

#include "zarn_common/tbasicstring_impl.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

using tshared = tbasicstring<TAnsiString, char>;

TAnsiString::TAnsiString(const char* text)
{
    assign(text, -1);
}

TAnsiString::TAnsiString(const char* text, int n)
{
    // A length of -1 takes the whole text; zero and other negative lengths leave the string empty
    // without looking at the text.
    if (n > 0 || n == -1)
        assign(text, n);
}

TAnsiString::TAnsiString(const TAnsiString& other) { tshared::copyConstruct(*this, other); }
TAnsiString::TAnsiString(TAnsiString&& other) noexcept { adopt(other); }
TAnsiString::~TAnsiString() { releaseHeap(); }
TAnsiString& TAnsiString::operator=(const TAnsiString& other) { return tshared::copyAssign(*this, other); }
TAnsiString& TAnsiString::operator=(TAnsiString&& other) noexcept { return tshared::moveAssign(*this, other); }
void TAnsiString::adopt(TAnsiString& other) { tshared::adopt(*this, other); }
void TAnsiString::releaseHeap() { tshared::releaseHeap(*this); }
void TAnsiString::setLength(int n) { tshared::setLength(*this, n); }
TAnsiString& TAnsiString::assign(const char* text, int n) { return tshared::assign(*this, text, n); }
bool TAnsiString::reserve(int n, bool keep) { return tshared::reserve(*this, n, keep); }

char& TAnsiString::operator[](int index)
{
    tshared::checkIndex(*this, index, "TAnsiString::operator[]");
    return buffer()[index];
}

char TAnsiString::operator[](int index) const
{
    tshared::checkIndex(*this, index, "TAnsiString::operator[]");
    return c_str()[index];
}

void TAnsiString::appendBytes(const char* bytes, int n) { tshared::appendUnits(*this, bytes, n); }

TAnsiString& TAnsiString::operator+=(const TAnsiString& other)
{
    // Appends by stored length rather than by searching for a terminator.
    appendBytes(other.c_str(), other.m_length);
    return *this;
}

TAnsiString& TAnsiString::operator+=(const char* text) { return tshared::appendText(*this, text, -1); }

TAnsiString& TAnsiString::operator+=(char c)
{
    appendBytes(&c, 1);
    return *this;
}

TAnsiString& TAnsiString::append(const TAnsiString& other) { return tshared::appendString(*this, other); }
TAnsiString& TAnsiString::append(const char* text, int n) { return tshared::appendText(*this, text, n); }
TAnsiString TAnsiString::operator+(const TAnsiString& other) const { return tshared::concat(*this, other); }

TAnsiString operator+(const TAnsiString& left, const char* right)
{
    TAnsiString result(left);
    result += right;
    return result;
}

TAnsiString& TAnsiString::Insert(const char* text, int position)
{
    int n = tshared::textLength(text);
    if (n == 0)
        return *this;
    // An out-of-range position is clamped to the nearer end: with length 3, position 99 inserts at
    // 3 and position -5 at 0.
    if (position < 0 || position > m_length)
        position = position < 0 ? 0 : m_length;
    return tshared::insertUnits(*this, text, n, position);
}

TAnsiString& TAnsiString::removeFirstChar()
{
    if (m_length > 0) {
        char* b = buffer();
        // Moves m_length bytes, not m_length - 1, so the terminator travels along with the
        // remaining characters.
        memmove(b, b + 1, static_cast<size_t>(m_length));
        setLength(m_length - 1);
    }
    return *this;
}

// Bytes compare as unsigned values, so those above 127 sort after ASCII. The sign of the result
// gives the order: "a" against "B" is 97 - 66 = 31 exactly, but 65 - 66 = -1 when case is ignored.
int TAnsiString::compare(const char* text, bool ignoreCase) const
{
    int textLen = tshared::textLength(text);
    int n = m_length < textLen ? m_length : textLen;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < n; ++i) {
        unsigned char x = ignoreCase ? ttextunits::upperAscii(a[i]) : a[i];
        unsigned char y = ignoreCase ? ttextunits::upperAscii(b[i]) : b[i];
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    // One text is a prefix of the other here, so the shorter sorts first: "ab" against "abc" gives
    // -1.
    return m_length - textLen;
}

bool TAnsiString::startsWith(const char* text, bool ignoreCase) const { return tshared::startsWith(*this, text, ignoreCase); }
bool TAnsiString::endsWith(const char* text, bool ignoreCase) const { return tshared::endsWith(*this, text, ignoreCase); }

// SuperFastHash, except that every byte is read as a signed value and
// sign-extended: cache folder names are derived from it, so the sign
// extension must stay exactly as it is.
uint32_t TAnsiString::hashCode() const
{
    int len = m_length;
    if (len <= 0)
        return 0;
    const signed char* p = reinterpret_cast<const signed char*>(c_str());
    // Joins two bytes, low byte first, in signed arithmetic. Bytes 0x41 0x80 give 65 - 256 * 128 =
    // -32703, which becomes 0xFFFF8041; with unsigned bytes it would be 0x8041 and the hash would
    // differ. The cast to uint32_t makes the later shifts and sums wrap in a defined way.
    auto word = [](const signed char* q) {
        return static_cast<uint32_t>(static_cast<int32_t>(q[0]) + 256 * static_cast<int32_t>(q[1]));
    };
    uint32_t h = static_cast<uint32_t>(len);
    // Full groups of four bytes go through the loop and the rest through the switch: length 7
    // makes one group and leaves 3 bytes, with p already standing on the first of them.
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
    // Final mixing, so that the last bytes read also affect the high bits. The shifts and their
    // order are part of the hash value.
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    h += h >> 6;
    return h;
}

bool TAnsiString::operator==(const TAnsiString& other) const { return tshared::equals(*this, other); }
bool TAnsiString::operator==(const char* text) const { return tshared::equals(*this, text); }
bool TAnsiString::operator<(const TAnsiString& other) const { return tshared::less(*this, other); }

TAnsiString& TAnsiString::trim(const char* set)
{
    // A null or empty set trims spaces only.
    const char* chars = (set && *set) ? set : " ";
    // strchr also finds the terminator of the set, so without the test for 0 a zero byte would
    // count as a member.
    return tshared::trimWhere(*this, [chars](char c) { return c != 0 && strchr(chars, c) != nullptr; });
}

TAnsiString TAnsiString::substr(int start, int count) const { return tshared::substr(*this, start, count); }

TAnsiString& TAnsiString::replaceAll(const char* find, const char* replacement, bool ignoreCase)
{
    return tshared::replaceAll(*this, find, replacement, ignoreCase);
}

TAnsiString& TAnsiString::trimParentheses()
{
    // Strips one outer pair per round: "((a))" becomes "(a)", then "a". The minimum length of 2
    // keeps a lone parenthesis from serving as both ends.
    while (m_length >= 2 && c_str()[0] == '(' && c_str()[m_length - 1] == ')') {
        char* b = buffer();
        memmove(b, b + 1, static_cast<size_t>(m_length - 2));
        setLength(m_length - 2);
    }
    return *this;
}

TAnsiString& TAnsiString::assignParenthesized(const char* text)
{
    // Takes the text between the first opening parenthesis and the first closing one after it:
    // "x(ab)y" gives "ab". A missing parenthesis or an empty pair gives an empty string.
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
    // Set when a quoted region closes on the last byte of the text; start is then -1 as well.
    bool quoteReachedEnd { false };
};

// Holds the inputs of one extractField call, so that the search helpers need only a position. The
// pointers are borrowed and must outlive the scan.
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
                if (ttextunits::equalNoCase(c, separators[i]))
                    return true;
            } else if (c == separators[i]) {
                return true;
            }
        }
        return false;
    }

    bool wholeSeparatorAt(int pos) const
    {
        // The length test comes first, so the comparison does not read past the end of the text.
        return pos + sepLen <= textLen && tshared::unitsEqual(text + pos, separators, sepLen, flags & EXTRACT_IGNORE_CASE);
    }

    // Next whole separator at or after `from`, skipping one that lies in or
    // overlaps the field's first quoted region; -1 when there is none.
    int findWholeSeparator(int from) const
    {
        int quoteOpen = -1;
        int quoteClose = -1;
        // Quoting needs both an opening and a closing character. An opening one that is never
        // closed is ignored, and the separators after it count as usual.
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
            // The separator touches the quoted region, so the search resumes behind the closing
            // quote. In a"x,y",b the region spans 1 to 5; the comma at 3 is passed over and the
            // one at 6 is returned.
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
            // An opening quote without a closing one also arrives here and is treated like an
            // ordinary character.
            if (charIsSeparator(c)) {
                sep.start = pos;
                sep.end = pos + 1;
                // Merging takes in every following separator character, also different ones: for
                // "a, b" with the set ", " start is 1 and end is 3.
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

// Walks the text separator by separator until field n, counted from 0, is reached. For "a,b,c" and
// n = 1 the first comma moves the field start to 2, the second ends the field at 3, so the result
// is "b" and nextPos is 4. For n = 2 no separator follows, so the rest, "c", is taken and nextPos
// stays -1. A field that does not exist gives an empty string.
TAnsiString& TAnsiString::extractField(const char* text, const char* separators, int n, int flags, int* nextPos,
                                       const char* quotes)
{
    // Preset for every early return; only a separator that closes the wanted field with text
    // behind it changes this.
    if (nextPos) *nextPos = -1;
    if (n < 0) n = 0;
    int textLen = tshared::textLength(text);
    if (textLen == 0) {
        clear();
        return *this;
    }
    int sepLen = tshared::textLength(separators);
    if (sepLen == 0) {
        if (n == 0 && (flags & EXTRACT_WHOLE_IF_NONE))
            return assign(text, textLen);
        clear();
        return *this;
    }
    // A single character means the same in both modes, so it takes the whole-separator search and
    // its quote rules.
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
            // The rest of the text counts as a field only after at least one separator. Text
            // without any gives an empty field 0, unless EXTRACT_WHOLE_IF_NONE asks for all of it.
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

TAnsiString& TAnsiString::normalizePath(char separator) { return tshared::normalizePath(*this, separator); }
TAnsiString& TAnsiString::appendPathSeparator() { return tshared::appendPathSeparator(*this); }

TAnsiString& TAnsiString::assignWide(const char16_t* text, int mode)
{
    int units = text ? strlen16(text) : 0;
    clear();
    if (units == 0)
        return *this;
    // One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for its two
    // units. Ten units reserve 34 bytes. The product is formed in 64 bits so that it cannot
    // overflow before checkedLength sees it.
    reserve(tshared::checkedLength(static_cast<int64_t>(units) * 3 + 4), false);
    // Mode 1 selects the ANSI charset; any other value gives UTF-8.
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
    // An empty wide text leaves the original bytes in place instead of wiping them.
    if (wide.isEmpty())
        return *this;
    return *this = wide.toUtf8();
}

TAnsiString& TAnsiString::utf8ToAnsi()
{
    int len = tshared::textLength(c_str());
    if (len == 0)
        return *this;
    // An ANSI text is never longer than its UTF-8 form plus a few bytes of
    // shift state.
    TAnsiString converted;
    // The output goes to a separate string because the source is still being read during the
    // conversion.
    converted.reserve(tshared::checkedLength(static_cast<int64_t>(len) * 2 + 8), false);
    int written = AnyToAny(ansiCharsetName(), converted.buffer(), converted.capacity(), c_str());
    // When nothing was written, the UTF-8 text is kept unchanged.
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
    // The slash stays in the result, so a file name can be appended directly: "/a/b.txt" gives
    // "/a/". A path without a slash, or a null one, gives an empty string.
    return TAnsiString(path, static_cast<int>(slash - path + 1));
}
