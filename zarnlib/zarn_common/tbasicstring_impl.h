#pragma once
// The code TAnsiString and TWideString share: storage and growth, and the
// operations whose rules are the same over bytes and UTF-16 code units.
// Private to the base library; the two strings befriend it. S is the string
// class, Unit its code unit. Lengths, positions and counts are in units.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "zarn_common/ttextunits_impl.h"

template <typename S, typename Unit>
struct tbasicstring {
    // Largest capacity whose block (capacity + 1 units) and evenness still fit an int.
    static constexpr int64_t kMaxCapacity = INT_MAX - 1;
    // Formatted texts up to this size are built on the stack.
    static constexpr int kScratchBytes = 512;

    static int checkedLength(int64_t n)
    {
        if (n > kMaxCapacity)
            throw std::bad_alloc();
        return static_cast<int>(n);
    }

    static int grownCapacity(int current, int wanted)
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

    static Unit* newBlock(int capacity) { return new Unit[static_cast<size_t>(capacity) + 1]; }

    static size_t bytesOf(int units) { return static_cast<size_t>(units) * sizeof(Unit); }

    // Units of a text up to its NUL; null counts as empty.
    static int textLength(const Unit* text)
    {
        if (!text)
            return 0;
        if constexpr (sizeof(Unit) == 1)
            return checkedLength(static_cast<int64_t>(strlen(text)));
        else
            return checkedLength(static_cast<int64_t>(ttextunits::unitLength(text)));
    }

    // Units of a text up to its NUL, at most n of them (n below 0: no limit).
    static int lengthUpTo(const Unit* text, int n)
    {
        if (n < 0)
            return textLength(text);
        if constexpr (sizeof(Unit) == 1)
            return checkedLength(static_cast<int64_t>(strnlen(text, static_cast<size_t>(n))));
        else
            return checkedLength(static_cast<int64_t>(ttextunits::boundedLength(text, static_cast<size_t>(n))));
    }

    static bool unitsEqual(const Unit* a, const Unit* b, int n, bool ignoreCase)
    {
        if (!ignoreCase)
            return memcmp(a, b, bytesOf(n)) == 0;
        for (int i = 0; i < n; ++i)
            if (!ttextunits::equalNoCase(a[i], b[i]))
                return false;
        return true;
    }

    // Below, equal to or above 0 as the first n units order by their unsigned values.
    static int orderUnits(const Unit* a, const Unit* b, int n)
    {
        if constexpr (sizeof(Unit) == 1) {
            return memcmp(a, b, static_cast<size_t>(n));
        } else {
            for (int i = 0; i < n; ++i)
                if (a[i] != b[i])
                    return a[i] < b[i] ? -1 : 1;
            return 0;
        }
    }

    // Storage.

    static void copyConstruct(S& s, const S& other)
    {
        if (other.isInline()) {
            memcpy(s.m_inline, other.m_inline, sizeof(s.m_inline));
            s.m_length = other.m_length;
            return;
        }
        int cap = other.m_length < 32 ? 32 : other.m_length;
        if (cap & 1) cap = checkedLength(static_cast<int64_t>(cap) + 1);
        s.m_heap = newBlock(cap);
        memcpy(s.m_heap, other.m_heap, bytesOf(other.m_length + 1));
        s.m_length = other.m_length;
        s.m_capacity = static_cast<uint32_t>(cap);
    }

    static S& copyAssign(S& s, const S& other)
    {
        if (&s == &other)
            return s;
        if (other.m_length == 0) {
            s.clear();
            return s;
        }
        return s.assign(other.c_str(), other.m_length);
    }

    static S& moveAssign(S& s, S& other)
    {
        if (&s != &other) {
            releaseHeap(s);
            adopt(s, other);
        }
        return s;
    }

    // Takes the other's storage; the other is left empty and inline.
    static void adopt(S& s, S& other)
    {
        if (other.isInline())
            memcpy(s.m_inline, other.m_inline, sizeof(s.m_inline));
        else
            s.m_heap = other.m_heap;
        s.m_length = other.m_length;
        s.m_capacity = other.m_capacity;
        other.m_capacity = S::kInlineCapacity;
        other.m_length = 0;
        other.m_inline[0] = 0;
    }

    static void releaseHeap(S& s)
    {
        if (!s.isInline())
            delete[] s.m_heap;
        s.m_capacity = S::kInlineCapacity;
        s.m_length = 0;
        s.m_inline[0] = 0;
    }

    static void setLength(S& s, int n)
    {
        if (n < 0) n = 0;
        if (n > s.capacity()) n = s.capacity();
        s.m_length = n;
        s.buffer()[n] = 0;
    }

    static S& assign(S& s, const Unit* text, int n)
    {
        if (!text || !*text || n == 0) {
            s.clear();
            return s;
        }
        if (n < 0)
            n = textLength(text);
        const Unit* own = s.c_str();
        if (text >= own && text < own + s.m_length) {
            int remaining = static_cast<int>(own + s.m_length - text);
            if (n > remaining) n = remaining;
            if (text == own && n == s.m_length)
                return s;
            memmove(s.buffer(), text, bytesOf(n));  // a piece of the own text always fits
            setLength(s, n);
            return s;
        }
        if (n > s.capacity())
            reserve(s, n, false);
        memcpy(s.buffer(), text, bytesOf(n));
        setLength(s, n);
        return s;
    }

    static bool reserve(S& s, int n, bool keep)
    {
        if (n < 0) n = 0;
        int current = s.capacity();
        if (n <= current)
            return true;
        int cap = grownCapacity(current, n);
        Unit* block = newBlock(cap);
        if (keep && s.m_length > 0) {
            memcpy(block, s.c_str(), bytesOf(s.m_length + 1));
        } else {
            block[0] = 0;
            s.m_length = 0;
        }
        if (!s.isInline())
            delete[] s.m_heap;
        s.m_heap = block;
        s.m_capacity = static_cast<uint32_t>(cap);
        return true;
    }

    // The message names the operator of the string class.
    static void checkIndex(const S& s, int index, const char* message)
    {
        if (index < 0 || index >= s.m_length)
            throw std::out_of_range(message);
    }

    // Appending and inserting.

    // Appends n units that may lie inside the string's own storage.
    static void appendUnits(S& s, const Unit* units, int n)
    {
        if (n <= 0)
            return;
        int newLength = checkedLength(static_cast<int64_t>(s.m_length) + n);
        if (newLength > s.capacity()) {
            const Unit* own = s.c_str();
            if (units >= own && units <= own + s.m_length) {
                ptrdiff_t offset = units - own;
                reserve(s, newLength, true);
                units = s.c_str() + offset;
            } else {
                reserve(s, newLength, true);
            }
        }
        memmove(s.buffer() + s.m_length, units, bytesOf(n));
        setLength(s, newLength);
    }

    // Another string up to its first NUL unit; the string itself whole (it doubles).
    static S& appendString(S& s, const S& other)
    {
        if (&s == &other)
            appendUnits(s, s.c_str(), s.m_length);
        else
            appendUnits(s, other.c_str(), lengthUpTo(other.c_str(), other.m_length));
        return s;
    }

    static S& appendText(S& s, const Unit* text, int n)
    {
        if (text)
            appendUnits(s, text, lengthUpTo(text, n));
        return s;
    }

    static S concat(const S& left, const S& right)
    {
        S result(left);
        result += right;
        return result;
    }

    // Inserts n units at a position within 0 .. length; the text may lie in
    // the string's own storage, and is then copied aside first.
    static S& insertUnits(S& s, const Unit* text, int n, int position)
    {
        const Unit* own = s.c_str();
        std::unique_ptr<Unit[]> aside;
        if (text >= own && text <= own + s.capacity()) {
            aside.reset(new Unit[static_cast<size_t>(n)]);
            memcpy(aside.get(), text, bytesOf(n));
            text = aside.get();
        }
        int newLength = checkedLength(static_cast<int64_t>(s.m_length) + n);
        reserve(s, newLength, true);
        Unit* b = s.buffer();
        memmove(b + position + n, b + position, bytesOf(s.m_length - position));
        memcpy(b + position, text, bytesOf(n));
        setLength(s, newLength);
        return s;
    }

    // Comparing.

    static bool startsWith(const S& s, const Unit* text, bool ignoreCase)
    {
        int n = textLength(text);
        return n <= s.m_length && (n == 0 || unitsEqual(s.c_str(), text, n, ignoreCase));
    }

    static bool endsWith(const S& s, const Unit* text, bool ignoreCase)
    {
        int n = textLength(text);
        return n <= s.m_length && (n == 0 || unitsEqual(s.c_str() + s.m_length - n, text, n, ignoreCase));
    }

    static bool equals(const S& s, const S& other)
    {
        return s.m_length == other.m_length && unitsEqual(s.c_str(), other.c_str(), s.m_length, false);
    }

    static bool equals(const S& s, const Unit* text)
    {
        int n = textLength(text);
        return n == s.m_length && (n == 0 || unitsEqual(s.c_str(), text, n, false));
    }

    static bool less(const S& s, const S& other)
    {
        int n = s.m_length < other.m_length ? s.m_length : other.m_length;
        int r = orderUnits(s.c_str(), other.c_str(), n);
        return r != 0 ? r < 0 : s.m_length < other.m_length;
    }

    // Editing.

    // Removes the leading and trailing units for which inSet is true.
    template <typename Predicate>
    static S& trimWhere(S& s, Predicate inSet)
    {
        const Unit* b = s.c_str();
        int start = 0;
        int end = s.m_length;
        while (start < end && inSet(b[start])) ++start;
        while (end > start && inSet(b[end - 1])) --end;
        if (start > 0)
            memmove(s.buffer(), b + start, bytesOf(end - start));
        setLength(s, end - start);
        return s;
    }

    static S substr(const S& s, int start, int count)
    {
        if (start < 0) start = 0;
        if (start >= s.m_length || count == 0)
            return S();
        if (count < 0 || count > s.m_length - start)
            count = s.m_length - start;
        S result;
        appendUnits(result, s.c_str() + start, count);
        return result;
    }

    static S& replaceAll(S& s, const Unit* find, const Unit* replacement, bool ignoreCase)
    {
        int findLen = textLength(find);
        if (findLen == 0 || s.m_length == 0)
            return s;
        int replacementLen = textLength(replacement);
        const Unit* text = s.c_str();
        S result;
        int pos = 0;
        while (pos <= s.m_length - findLen) {
            int hit = -1;
            for (int i = pos; i <= s.m_length - findLen; ++i) {
                if (unitsEqual(text + i, find, findLen, ignoreCase)) {
                    hit = i;
                    break;
                }
            }
            if (hit < 0)
                break;
            appendUnits(result, text + pos, hit - pos);
            appendUnits(result, replacement, replacementLen);
            pos = hit + findLen;
        }
        appendUnits(result, text + pos, s.m_length - pos);
        return s = std::move(result);
    }

    // Paths.

    static S& normalizePath(S& s, Unit separator)
    {
        if (s.m_length == 0)
            return s;
        const Unit sep = separator ? separator : Unit('/');
        auto isSep = [sep](Unit c) { return c == Unit('/') || c == sep; };
        Unit* b = s.buffer();
        int out = 0;
        int in = 0;
        bool dropNextRun = false;
        if (s.m_length >= 2 && isSep(b[0]) && isSep(b[1])) {
            out = in = 2;  // a network prefix keeps both units as they are
            dropNextRun = b[1] == sep;
        } else if (isSep(b[0])) {
            b[0] = sep;
            out = in = 1;
            dropNextRun = true;
        }
        if (dropNextRun)
            while (in < s.m_length && isSep(b[in])) ++in;
        while (in < s.m_length) {
            if (isSep(b[in])) {
                while (in < s.m_length && isSep(b[in])) ++in;
                b[out++] = sep;
            } else {
                b[out++] = b[in++];
            }
        }
        setLength(s, out);
        return s;
    }

    static S& appendPathSeparator(S& s)
    {
        static const Unit slash[1] = { Unit('/') };
        if (s.m_length == 0 || s.c_str()[s.m_length - 1] != Unit('/'))
            appendUnits(s, slash, 1);
        return s;
    }

    // Numbers and formatting.

    // The white space the number parsers skip: space and the characters 9 to 13.
    static bool isParseSpace(Unit c) { return c == Unit(' ') || (c >= 9 && c <= 13); }

    // Reads white space, an optional sign and decimal digits, saturating at
    // the limits of T.
    template <typename T>
    static T parseSaturating(const Unit* p, T minValue, T maxValue)
    {
        while (isParseSpace(*p)) ++p;
        bool negative = false;
        if (*p == Unit('+') || *p == Unit('-')) negative = *p++ == Unit('-');
        using U = typename std::make_unsigned<T>::type;
        const U limit = negative ? static_cast<U>(maxValue) + 1 : static_cast<U>(maxValue);
        U value = 0;
        for (; *p >= Unit('0') && *p <= Unit('9'); ++p) {
            unsigned digit = static_cast<unsigned>(*p - Unit('0'));
            if (value > (limit - digit) / 10) {
                value = limit;
                break;
            }
            value = value * 10 + digit;
        }
        if (!negative)
            return static_cast<T>(value);
        return value == static_cast<U>(maxValue) + 1 ? minValue : static_cast<T>(-static_cast<T>(value));
    }

    // Runs engine(scratch, units), which answers the formatted text: the
    // scratch itself or a malloc block of the engine's own. The text is built
    // aside and taken over only when complete, so that the format and every
    // argument may point into the string's own storage.
    template <typename Engine>
    static S& formatWith(S& s, const Unit* fmt, Engine engine)
    {
        if (!fmt) {
            s.clear();
            return s;
        }
        Unit scratch[kScratchBytes / sizeof(Unit)];
        Unit* text = engine(scratch, static_cast<int>(sizeof(scratch) / sizeof(Unit)));
        int len = textLength(text);
        if (len == 0)
            s.clear();
        else
            s.assign(text, len);
        if (text != scratch)
            free(text);
        return s;
    }
};
