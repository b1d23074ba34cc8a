/*
 * Encodes and parses hexadecimal text, compares and searches text without regard to ASCII case,
 * and matches wildcards. The functions keep no state and allocate nothing; the two substring
 * searches share one template, and the unlimited wildcard match is the limited one with a length
 * of -1.
 */
#include "zarn_common/tstrfuncs.h"

#include <cstddef>

#include "zarn_common/ttextunits_impl.h"

namespace {

using ttextunits::equalNoCase;
using ttextunits::unitLength;

template <typename CharT>
const CharT* findNoCase(const CharT* text, const CharT* sub)
{
    if (!sub || !*sub)
        return text;
    if (!text)
        return nullptr;
    for (; *text; ++text) {
        size_t i = 0;
        // Both ends are tested before comparing, so neither text is read past its NUL.
        while (sub[i] && text[i] && equalNoCase(text[i], sub[i]))
            ++i;
        if (!sub[i])
            return text;
        if (!text[i])
            return nullptr; // the rest of the text is shorter than sub
    }
    return nullptr;
}

} // namespace

// The buffer must hold 2 * n + 1 chars. The bytes 1F A0 with lowerCase 0 give 1FA0 and the result
// 4.
int hexEncode(const void* bytes, int n, char* out, int lowerCase)
{
    if (!out)
        return 0;
    if (n <= 0 || !bytes) {
        *out = 0;
        return 0;
    }
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    const auto* in = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < n; ++i) {
        out[2 * i] = digits[in[i] >> 4];
        out[2 * i + 1] = digits[in[i] & 0x0F];
    }
    out[2 * n] = 0;
    return 2 * n;
}

bool strStartsWithNoCase(const char* text, const char* prefix)
{
    if (!text || !prefix || !*text || !*prefix)
        return false;
    for (; *prefix; ++text, ++prefix) {
        if (!*text || !equalNoCase(*text, *prefix))
            return false;
    }
    return true;
}

bool strEndsWithNoCase(const char* text, const char* suffix, int n)
{
    if (!text || !suffix || n == 0 || !*suffix)
        return false;
    // With n given, the text needs no NUL, as only its first n bytes count.
    size_t textLength = n < 0 ? unitLength(text) : static_cast<size_t>(n);
    size_t suffixLength = unitLength(suffix);
    if (suffixLength > textLength)
        return false;
    const char* tail = text + (textLength - suffixLength);
    for (size_t i = 0; i < suffixLength; ++i) {
        if (!equalNoCase(tail[i], suffix[i]))
            return false;
    }
    return true;
}

const char* strFindNoCase(const char* text, const char* sub) { return findNoCase(text, sub); }

const char16_t* wcsFindNoCase(const char16_t* text, const char16_t* sub) { return findNoCase(text, sub); }

int64_t hexStrToInt64(const char* text)
{
    if (!text || !*text)
        return 0;
    uint64_t value = 0;
    int shift = 0;
    // The last character is the lowest nibble, so shift grows by 4 per step; at 64 the result is
    // full and earlier characters are ignored.
    for (const char* p = text + unitLength(text); p > text && shift < 64;) {
        unsigned c = static_cast<unsigned char>(*--p);
        if (c == 'x' || c == 'X')
            break;
        // Letters have bit 0x40 set and a low nibble counting from 1, digits have it clear: F is
        // 0x46, so 6 + 9 = 15, while 7 is 0x37 and stays 7.
        unsigned digit = ((c & 0x0F) + ((c & 0x40) ? 9 : 0)) & 0x0F;
        value |= static_cast<uint64_t>(digit) << shift;
        shift += 4;
    }
    return static_cast<int64_t>(value);
}

bool wcsWildcardMatchN(const char16_t* text, const char16_t* pattern, int n)
{
    static const char16_t kEmpty[] = u"";
    if (!text)
        text = kEmpty;
    if (!pattern)
        pattern = kEmpty;
    size_t patternLength = n < 0 ? unitLength(pattern) : ttextunits::boundedLength(pattern, static_cast<size_t>(n));
    // Greedy match that backtracks only to the last "*": linear in practice,
    // never exponential.
    size_t t = 0, p = 0;
    // SIZE_MAX means that no star has been met, so a mismatch is final.
    size_t starPattern = SIZE_MAX, starText = 0;
    while (text[t]) {
        if (p < patternLength && pattern[p] == u'*') {
            starPattern = ++p;
            starText = t;
        } else if (p < patternLength && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starPattern != SIZE_MAX) {
            // Lets the last star take one more unit and retries what follows it. For text aab and
            // pattern *ab the first try fails at the second a; the star then takes one a and ab
            // matches.
            p = starPattern;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the text match the empty run.
    while (p < patternLength && pattern[p] == u'*')
        ++p;
    return p == patternLength;
}

bool wcsWildcardMatch(const char16_t* text, const char16_t* pattern) { return wcsWildcardMatchN(text, pattern, -1); }
