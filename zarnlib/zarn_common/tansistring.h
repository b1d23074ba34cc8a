#pragma once
// The byte string of the base library. It carries no encoding of its own:
// callers keep ANSI-code-page, GB2312, UTF-8 or ASCII text in it and convert
// explicitly. Texts of up to 23 bytes live in the object itself.
//
// Text arguments may be null and then count as empty; a length of -1 means up
// to the NUL; positions and counts are clamped. Only operator[] throws
// (std::out_of_range); memory exhaustion throws std::bad_alloc.

#include <cstdarg>
#include <cstdint>
#include "zarn_common/zarn_defs.h"

class TWideString;

class TAnsiString {
public:
    TAnsiString() {}
    TAnsiString(const char* text);
    TAnsiString(const char* text, int n);
    TAnsiString(const TAnsiString& other);
    TAnsiString(TAnsiString&& other) noexcept;
    ~TAnsiString();
    TAnsiString& operator=(const TAnsiString& other);
    TAnsiString& operator=(TAnsiString&& other) noexcept;
    TAnsiString& operator=(const char* text) { return assign(text, -1); }

    const char* c_str() const { return isInline() ? m_inline : m_heap; }
    char* data() { return isInline() ? m_inline : m_heap; }
    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    int capacity() const { return isInline() ? kInlineCapacity : static_cast<int>(m_capacity); }
    bool isInline() const { return (m_capacity & 1) != 0; }
    // Sets the length after the caller wrote into data(); clamped to the capacity.
    void setLength(int n);
    void clear() { setLength(0); }

    TAnsiString& assign(const char* text, int n = -1);
    bool reserve(int n, bool keep = true);
    char& operator[](int index);
    char operator[](int index) const;

    TAnsiString& operator+=(const TAnsiString& other);
    TAnsiString& operator+=(const char* text);
    TAnsiString& operator+=(char c);
    TAnsiString& append(const TAnsiString& other);
    TAnsiString& append(const char* text, int n = -1);
    TAnsiString operator+(const TAnsiString& other) const;
    TAnsiString& Insert(const char* text, int position = 0);
    TAnsiString& removeFirstChar();

    int compare(const char* text, bool ignoreCase = false) const;
    bool startsWith(const char* text, bool ignoreCase = false) const;
    bool endsWith(const char* text, bool ignoreCase = false) const;
    uint32_t hashCode() const;
    bool operator==(const TAnsiString& other) const;
    bool operator!=(const TAnsiString& other) const { return !(*this == other); }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const TAnsiString& other) const;

    TAnsiString& trim(const char* set = nullptr);
    TAnsiString substr(int start, int count = -1) const;
    TAnsiString& replaceAll(const char* find, const char* replacement, bool ignoreCase = false);
    TAnsiString& trimParentheses();
    TAnsiString& assignParenthesized(const char* text);
    // Field n of text between separators; see extractFieldFlags.
    TAnsiString& extractField(const char* text, const char* separators, int n, int flags = 0,
                              int* nextPos = nullptr, const char* quotes = nullptr);

    // Numbers and human-readable texts.
    int toInt() const;
    int64_t toInt64() const;
    TAnsiString& setInt(int value);
    TAnsiString& setInt64(int64_t value);
    TAnsiString& setUInt64(uint64_t value);
    TAnsiString& setHex64(uint64_t value, int width = 16);
    TAnsiString& setHex128(const void* bytes);
    TAnsiString& setFloat(double value, int digits);
    TAnsiString& setFileSize(int64_t bytes);
    // Durations use the texts 时 分 秒 毫秒 in the ANSI code page.
    TAnsiString& setDuration(unsigned int seconds);
    TAnsiString& setDurationMs(double milliseconds);

    // Paths. Separator 0 means "/", the only separator of real paths here;
    // "\" is an ordinary name character unless given as the separator.
    TAnsiString& normalizePath(char separator = 0);
    TAnsiString& appendPathSeparator();

    // Encodings: mode 1 is the ANSI code page ("?" for characters it lacks),
    // any other mode UTF-8.
    TAnsiString& assignWide(const char16_t* text, int mode);
    TWideString toWide(int mib) const;
    TAnsiString& ansiToUtf8();
    TAnsiString& utf8ToAnsi();

    // printf-style formatting with the system's engine. Arguments may point
    // into this string: the text is built aside and then taken over.
    TAnsiString& format(const char* fmt, ...) ZARN_PRINTF_FORMAT(2, 3);
    TAnsiString& formatV(const char* fmt, va_list args) ZARN_PRINTF_FORMAT(2, 0);
    // The same engine for texts with its own conversions (%q %Q %w %z %T, "!"),
    // which the compiler's format check does not know.
    TAnsiString& formatSql(const char* fmt, ...);

private:
    // The code shared by the byte and the UTF-16 string (tbasicstring_impl.h).
    template <typename, typename> friend struct tbasicstring;

    static constexpr int kInlineCapacity = 23;

    char* buffer() { return data(); }
    void appendBytes(const char* bytes, int n);
    void adopt(TAnsiString& other);
    void releaseHeap();

    union {
        char m_inline[kInlineCapacity + 1] {};
        char* m_heap;
    };
    int32_t m_length { 0 };
    // Bit 0 set: the inline store is in use and the word is 23. Bit 0 clear:
    // the heap capacity, even and at least 32; the block holds one more byte.
    uint32_t m_capacity { kInlineCapacity };
};

// Flags of TAnsiString::extractField.
enum extractFieldFlags {
    EXTRACT_IGNORE_CASE = 1,      // separators compare ASCII letters without case
    EXTRACT_WHOLE_SEPARATOR = 2,  // the separators text is one separator (automatic for one character)
    EXTRACT_MERGE_RUNS = 4,       // a run of adjacent separators counts as one
    EXTRACT_WHOLE_IF_NONE = 8,    // field 0 of a text without separators is the whole text
};

TAnsiString operator+(const TAnsiString& left, const char* right);

// Parsers of decimal text: spaces and the characters 9 to 13 skipped, one
// optional sign; 32-bit (at most n digits, n < 0 no limit) and 64-bit
// arithmetic that wraps.
int strToIntN(const char* text, int n);
int64_t strToInt64(const char* text);

// The folder part of a path, up to and including its last "/"; empty when the
// path has no "/". Paths have no drive part here.
TAnsiString strExtractFileDir(const char* path);
