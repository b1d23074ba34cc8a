#pragma once
// The UTF-16 string of the base library: file names, paths and user-interface
// texts. It follows TAnsiString with 16-bit code units in place of bytes:
// texts of up to 23 units live in the object itself, lengths and positions are
// in code units, and surrogate pairs are never split or joined on their own.

#include <cstdint>
#include <functional>
#include "zarn_common/zarn_defs.h"

class TAnsiString;

// Small UTF-16 helpers; null counts as empty.
int strlen16(const char16_t* text);
int strcmp16(const char16_t* a, const char16_t* b);

// Copies bytes below 0x80 into units up to `count` bytes (0: up to the NUL) and
// a terminating NUL; returns the units written, or -1 at the first byte of
// 0x80 or above. Without a destination returns the count, or the text length
// when the count is 0.
int asciiToWide(char16_t* out, const char* text, int count = 0);

class TWideString {
public:
    TWideString() {}
    TWideString(const char16_t* text);
    TWideString(const char16_t* text, int n);
    TWideString(const TWideString& other);
    TWideString(TWideString&& other) noexcept;
    ~TWideString();
    TWideString& operator=(const TWideString& other);
    TWideString& operator=(TWideString&& other) noexcept;
    TWideString& operator=(const char16_t* text) { return assign(text, -1); }

    const char16_t* c_str() const { return isInline() ? m_inline : m_heap; }
    char16_t* data() { return isInline() ? m_inline : m_heap; }
    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    int capacity() const { return isInline() ? kInlineCapacity : static_cast<int>(m_capacity); }
    bool isInline() const { return (m_capacity & 1) != 0; }
    // Sets the length after the caller wrote into data(); clamped to the capacity.
    void setLength(int n);
    void clear() { setLength(0); }

    TWideString& assign(const char16_t* text, int n = -1);
    bool reserve(int n, bool keep = true);
    char16_t& operator[](int index);
    char16_t operator[](int index) const;

    TWideString& operator+=(const TWideString& other);
    TWideString& operator+=(const char16_t* text);
    TWideString& operator+=(char16_t c);
    TWideString& append(const TWideString& other);
    TWideString& append(const char16_t* text, int n = -1);
    TWideString operator+(const TWideString& other) const;
    // A copy followed by the narrow text read in the ANSI code page.
    TWideString operator+(const TAnsiString& narrow) const;
    TWideString operator+(const char* narrow) const;
    TWideString& insertChar(char16_t c, int index);
    TWideString& Insert(const char16_t* text, int position, int n = -1);
    TWideString& erase(int index, int count);

    int compare(const char16_t* text, bool ignoreCase = false) const;
    bool startsWith(const char16_t* text, bool ignoreCase = false) const;
    bool endsWith(const char16_t* text, bool ignoreCase = false) const;
    bool operator==(const TWideString& other) const;
    bool operator!=(const TWideString& other) const { return !(*this == other); }
    bool operator==(const char16_t* text) const;
    bool operator!=(const char16_t* text) const { return !(*this == text); }
    bool operator<(const TWideString& other) const;
    // True when the narrow text read in the ANSI code page equals this string.
    bool equalsAnsi(const char* text) const;

    TWideString& trim();
    TWideString substr(int start, int count = -1) const;
    TWideString& replaceAll(const char16_t* find, const char16_t* replacement);

    int toInt() const;
    TWideString& setInt(int value);
    TWideString& setInt64(int64_t value);
    TWideString& setDouble(double value);
    TWideString& setFileSize(int64_t bytes);

    // Paths. Separator 0 means "/", the only separator of real paths here;
    // "\" is an ordinary name character unless given as the separator.
    TWideString& normalizePath(char16_t separator = 0);
    TWideString& appendPathSeparator();
    TWideString& removeTrailingPathSeparator();
    // One file name: "/" and "\" removed, each "?" "*" "|" "=" " " ":" made "-".
    TWideString& toSafeFileName();
    // Replaces the string by the extension of its last path component.
    TWideString& extractFileExt();
    // Letters a to z made A to Z; every other unit stays (no locale).
    TWideString& toUpperAscii();

    // Conversions from narrow text by IANA MIBenum number (106 UTF-8, 1 the
    // ANSI code page, 2025 GB2312); a failure leaves the string empty.
    TWideString& fromCharset(int mib, const char* text, int n = -1);
    TWideString& fromUtf8(const char* text);
    TWideString& fromAnsi(const char* text);
    TWideString& fromGb2312(const char* text);
    TAnsiString toUtf8() const;
    TAnsiString toAnsi() const;
    // Plain ASCII only: a byte of 0x80 or above leaves the string empty.
    TWideString& assignAscii(const char* text);

    // printf-style formatting with the wide engine; arguments may point into
    // this string: the text is built aside and then taken over.
    TWideString& format(const char16_t* fmt, ...);

private:
    // The code shared by the byte and the UTF-16 string (tbasicstring_impl.h).
    template <typename, typename> friend struct tbasicstring;

    static constexpr int kInlineCapacity = 23;

    char16_t* buffer() { return data(); }
    void appendUnits(const char16_t* units, int n);
    void adopt(TWideString& other);
    void releaseHeap();
    TWideString& convertFrom(const char* charset, const char* text, int n, int room);
    TWideString& assignNarrowAscii(const char* text);

    union {
        char16_t m_inline[kInlineCapacity + 1] {};
        char16_t* m_heap;
    };
    int32_t m_length { 0 };
    // Bit 0 set: the inline store is in use and the word is 23. Bit 0 clear:
    // the heap capacity in units, even and at least 32; the block holds one more.
    uint32_t m_capacity { kInlineCapacity };
};

// Hash of the UTF-16 units, so that TWideString keys unordered containers.
namespace std {
template <>
struct hash<TWideString> {
    size_t operator()(const TWideString& text) const noexcept;
};
} // namespace std
