/*
 * Expands printf-style formats, with extra conversions for SQL quoting, owned strings and counted
 * text, into narrow or UTF-16 text that grows as needed. One template engine serves both widths:
 * it copies literal runs, parses each directive, looks the conversion up in a table and hands it
 * to a formatter that pulls its own arguments. Formatters append to an accumulator shared across
 * the pass, which starts on the caller's buffer and moves to the heap when that is full. The
 * engine leaves the text unterminated; the buffer functions add the terminator and return either
 * the caller's buffer or a malloc'd block.
 */
#include "zarn_common/tformat.h"
#include "zarn_common/tformat_impl.h"
#include "zarn_common/ttextunits_impl.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Selects the formatter in convert(). Several characters can share one kind and differ in their
// row data alone, as 'd', 'u', 'x' and 'o' do with kRadix.
enum tconversionKind : uint8_t {
    kRadix,
    kFloat,
    kExponent,
    kGeneral,
    kCount,
    kString,
    kOwnedString,
    kPercent,
    kCharacter,
    kSqlEscape,
    kSqlQuote,
    kIdentifierEscape,
    kCountedText,
    kPointer,
};

// Row flags. The internal flag restricts nothing: every row is usable.
enum : uint8_t { kFlagSigned = 1, kFlagInternal = 2, kFlagString = 4 };

// One row of the conversion table. For the exponent and general rows, digits is instead the offset
// of the exponent letter: 14 is 'E' and 30 is 'e' in kDigitSets.
struct tconversion {
    char character;
    uint8_t base;
    uint8_t flags;
    tconversionKind kind;
    uint8_t digits; // offset of the digit set in kDigitSets
    uint8_t prefix; // offset of the alternate-form prefix in kPrefixes, 0 for none
};

// Upper-case digits start at offset 0 and lower-case ones at 16. The order matters beyond
// hexadecimal output, because the float rows fetch their exponent letter from the same string.
const char kDigitSets[] = "0123456789ABCDEF0123456789abcdef";
// Prefixes are written backwards in front of digits produced backwards:
// offset 1 gives "0x", 2 gives "0", 4 gives "0X".
const char kPrefixes[] = "-x0\0X0";

// Searched top to bottom.
const tconversion kConversions[] = {
    { 'd', 10, kFlagSigned, kRadix, 0, 0 },
    { 'S', 0, kFlagString, kString, 0, 0 },
    { 's', 0, kFlagString, kString, 0, 0 },
    { 'g', 0, kFlagSigned, kGeneral, 30, 0 },
    { 'z', 0, kFlagInternal | kFlagString, kOwnedString, 0, 0 },
    { 'q', 0, kFlagString, kSqlEscape, 0, 0 },
    { 'Q', 0, kFlagString, kSqlQuote, 0, 0 },
    { 'w', 0, kFlagString, kIdentifierEscape, 0, 0 },
    { 'c', 0, 0, kCharacter, 0, 0 },
    { 'o', 8, 0, kRadix, 0, 2 },
    { 'u', 10, 0, kRadix, 0, 0 },
    { 'x', 16, 0, kRadix, 16, 1 },
    { 'X', 16, 0, kRadix, 0, 4 },
    { 'f', 0, kFlagSigned, kFloat, 0, 0 },
    { 'e', 0, kFlagSigned, kExponent, 30, 0 },
    { 'E', 0, kFlagSigned, kExponent, 14, 0 },
    { 'G', 0, kFlagSigned, kGeneral, 14, 0 },
    { 'i', 10, kFlagSigned, kRadix, 0, 0 },
    { 'n', 0, 0, kCount, 0, 0 },
    { '%', 0, 0, kPercent, 0, 0 },
    { 'p', 16, 0, kPointer, 0, 1 },
    { 'T', 0, kFlagInternal, kCountedText, 0, 0 },
};

// The stack buffers of formatInteger and formatFloat are sized from these caps, so raising one
// means checking the buffer sizes below. Width is capped for every conversion; precision is capped
// at 310 for the non-string ones and again at 165 for floats.
constexpr int kWidthLimit = 340;
constexpr int kPrecisionLimit = 310;
constexpr int kFloatPrecisionLimit = 165;
constexpr int kSignificantDigits = 16;
// Beyond the decimal exponent of any finite double (about -324 to 308), so passing it while
// scaling reveals an infinity and also ends the scaling loops.
constexpr int kExponentLimit = 350;
constexpr int kSpaceChunk = 32;

// Room for the longest integer: a zero-padded width plus sign and prefix.
constexpr int kIntegerBufferSize = kWidthLimit + 16;
// Room for the longest float: sign, 309 integer digits of the largest double,
// point, up to precision + 4 decimals of a fixed-form %g, exponent.
constexpr int kFloatBufferSize = 1 + 309 + 1 + kFloatPrecisionLimit + 4 + 5 + 16;

// The parsed flags and numbers of one directive. A fresh one is made for each '%', so nothing
// carries over to the next.
struct tdirective {
    bool leftJustify { false };
    bool plusSign { false };
    bool blankSign { false };
    bool alternateForm { false };
    bool alternateForm2 { false };
    bool zeroPad { false };
    int width { 0 };
    int precision { -1 }; // -1: unset
    int longness { 0 };   // 1 for "l", 2 for "ll"
};

using ttextunits::boundedLength;
using ttextunits::unitLength;

// Compares whole code units, not their low bytes, so a wide character such as U+0164 does not pass
// for 'd'. Null means the character is no conversion.
const tconversion* findConversion(char32_t c)
{
    for (const tconversion& row : kConversions) {
        if (c == static_cast<unsigned char>(row.character))
            return &row;
    }
    return nullptr;
}

// One digit of a value scaled into [0, 10); digits past the sixteenth are
// noise in a double and print as "0".
char nextDigit(double& value, int& produced)
{
    // The counter runs across the integer and the fraction digits of one number, so both draw on
    // the same sixteen.
    if (produced++ >= kSignificantDigits)
        return '0';
    int digit = static_cast<int>(value);
    value = (value - digit) * 10.0;
    return static_cast<char>('0' + digit);
}

// Default growth function. A block the accumulator owns is resized in place or moved by realloc; a
// buffer of the caller is copied into a new block and left alone. On failure it throws with the
// old block still valid, so the caller can still free it.
template <typename CharT>
CharT* growBlock(CharT* old, int copyUnits, int newUnits, bool ownsOld)
{
    size_t bytes = static_cast<size_t>(newUnits) * sizeof(CharT);
    if (ownsOld) {
        void* block = std::realloc(old, bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<CharT*>(block);
    }
    auto* block = static_cast<CharT*>(std::malloc(bytes));
    if (!block)
        throw std::bad_alloc();
    if (copyUnits > 0)
        std::memcpy(block, old, static_cast<size_t>(copyUnits) * sizeof(CharT));
    return block;
}

// The owned strings come from malloc, so unique_ptr's default delete would not match.
struct tfreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// One formatting pass over one argument list. Arguments are consumed as the directives are met, so
// an object is good for a single run(). The accumulator belongs to the caller and must outlive it.
template <typename CharT>
class tengine {
public:
    tengine(tformatAccumulatorT<CharT>* acc, va_list args)
        : m_acc(acc)
    {
        // A va_list can be an array type, which cannot be assigned, hence va_copy. Each copy needs
        // its own va_end, which the destructor gives even when a formatter throws; copying the
        // object is therefore disabled.
        va_copy(m_args, args);
    }
    ~tengine() { va_end(m_args); }
    tengine(const tengine&) = delete;
    tengine& operator=(const tengine&) = delete;

    int run(const CharT* fmt);

private:
    const CharT* parseDirective(const CharT* fmt, tdirective& d);
    void convert(const tconversion& row, tdirective& d);
    void formatInteger(const tconversion& row, const tdirective& d);
    void formatFloat(const tconversion& row, const tdirective& d);
    void formatCharacter(const tdirective& d);
    void formatString(const tconversion& row, const tdirective& d);
    void formatEscaped(const tconversion& row, const tdirective& d);
    void formatCountedText();

    template <typename Emit>
    void padded(const tdirective& d, size_t length, Emit emit);
    void paddedAscii(const tdirective& d, const char* text, size_t length);

    void makeRoom(size_t n);
    void append(const CharT* text, size_t n);
    void appendAscii(const char* text, size_t n);
    void appendRepeated(CharT unit, int n);

    tformatAccumulatorT<CharT>* m_acc;
    va_list m_args;
};

// Alternates between literal runs and directives until the terminator. Returns the accumulator's
// total length, including text it held before the call, or -1 at a directive it cannot read.
// Output made before that point stays in the accumulator. A null format adds nothing and returns
// 0.
template <typename CharT>
int tengine<CharT>::run(const CharT* fmt)
{
    if (!fmt)
        return 0;
    for (;;) {
        const CharT* literal = fmt;
        while (*fmt && *fmt != '%')
            ++fmt;
        append(literal, static_cast<size_t>(fmt - literal));
        if (!*fmt)
            return m_acc->length;
        ++fmt;
        // A lone '%' at the end is printed as it stands, so "100%" yields the text "100%", but the
        // result is still -1.
        if (!*fmt) {
            appendAscii("%", 1);
            return -1;
        }
        tdirective d;
        fmt = parseDirective(fmt, d);
        const tconversion* row = *fmt ? findConversion(static_cast<char32_t>(*fmt)) : nullptr;
        if (!row)
            return -1;
        ++fmt;
        // For string rows the precision may bound the text length, so "%.1000s" keeps its 1000.
        // Other rows would overrun their fixed buffers.
        if (d.precision > kPrecisionLimit && !(row->flags & kFlagString))
            d.precision = kPrecisionLimit;
        convert(*row, d);
    }
}

// Reads a run of decimal digits, saturating instead of overflowing.
template <typename CharT>
int readNumber(const CharT*& fmt)
{
    int value = 0;
    for (; *fmt >= '0' && *fmt <= '9'; ++fmt) {
        int digit = static_cast<int>(*fmt - '0');
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    }
    return value;
}

// Negating INT_MIN would overflow, so it maps to INT_MAX, which the width cap then reduces.
int magnitude(int value) { return value == INT_MIN ? INT_MAX : (value < 0 ? -value : value); }

// Reads flags, width, precision and length modifier in that order and returns the position of the
// conversion character, which may be the terminator. Any '*' arguments are taken from the list
// here, ahead of the value itself, matching the order in which callers pass them.
template <typename CharT>
const CharT* tengine<CharT>::parseDirective(const CharT* fmt, tdirective& d)
{
    // Flags may come in any order and repeat. A leading '0' is taken here as a flag, so "%08d" is
    // zero padding with width 8.
    for (;; ++fmt) {
        if (*fmt == '-')
            d.leftJustify = true;
        else if (*fmt == '+')
            d.plusSign = true;
        else if (*fmt == ' ')
            d.blankSign = true;
        else if (*fmt == '#')
            d.alternateForm = true;
        else if (*fmt == '!')
            d.alternateForm2 = true;
        else if (*fmt == '0')
            d.zeroPad = true;
        else
            break;
    }
    if (*fmt == '*') {
        int width = va_arg(m_args, int);
        // A negative width argument means left-justify: -6 acts like "%-6".
        if (width < 0)
            d.leftJustify = true;
        d.width = magnitude(width);
        ++fmt;
    } else {
        d.width = readNumber(fmt);
    }
    if (d.width > kWidthLimit)
        d.width = kWidthLimit;
    if (*fmt == '.') {
        ++fmt;
        if (*fmt == '*') {
            // A negative precision argument counts by its magnitude, so -3 gives 3 and not the
            // "unset" value -1.
            d.precision = magnitude(va_arg(m_args, int));
            ++fmt;
        } else {
            d.precision = readNumber(fmt);
        }
    }
    // The modifier is accepted before any conversion, but formatInteger alone looks at it.
    if (*fmt == 'l') {
        ++fmt;
        d.longness = 1;
        if (*fmt == 'l') {
            ++fmt;
            d.longness = 2;
        }
    }
    return fmt;
}

// Dispatches to the formatter for the row's kind. Each branch must take exactly the arguments its
// conversion calls for (none for '%'), or the following directives would read the wrong ones.
template <typename CharT>
void tengine<CharT>::convert(const tconversion& row, tdirective& d)
{
    switch (row.kind) {
    case kRadix:
    case kPointer:
        formatInteger(row, d);
        break;
    case kFloat:
    case kExponent:
    case kGeneral:
        formatFloat(row, d);
        break;
    case kCount: {
        int* out = va_arg(m_args, int*);
        // Stores the units accumulated so far, including text that was there before this pass. A
        // null pointer is consumed and ignored.
        if (out)
            *out = m_acc->length;
        break;
    }
    case kPercent:
        paddedAscii(d, "%", 1);
        break;
    case kCharacter:
        formatCharacter(d);
        break;
    case kString:
    case kOwnedString:
        formatString(row, d);
        break;
    case kSqlEscape:
    case kSqlQuote:
    case kIdentifierEscape:
        formatEscaped(row, d);
        break;
    case kCountedText:
        formatCountedText();
        break;
    }
}

// Builds the number from its last digit towards the front, at the end of a stack buffer: digits,
// zero fill, sign, then prefix. The finished text runs from p to end, ready for space padding.
template <typename CharT>
void tengine<CharT>::formatInteger(const tconversion& row, const tdirective& d)
{
    uint64_t value;
    char sign = 0;
    if (row.kind == kPointer) {
        value = reinterpret_cast<uintptr_t>(va_arg(m_args, void*));
    } else if (row.flags & kFlagSigned) {
        // The type read must be the one the caller passed, so the length modifier picks the va_arg
        // type and the result is widened afterwards.
        int64_t v = d.longness == 2 ? va_arg(m_args, long long)
            : d.longness == 1       ? va_arg(m_args, long)
                                    : va_arg(m_args, int);
        if (v < 0) {
            // Negating in unsigned arithmetic keeps the most negative 64-bit value correct, where
            // negating the signed value would overflow.
            value = 0 - static_cast<uint64_t>(v);
            sign = '-';
        } else {
            value = static_cast<uint64_t>(v);
            sign = d.plusSign ? '+' : (d.blankSign ? ' ' : 0);
        }
    } else {
        value = d.longness == 2 ? va_arg(m_args, unsigned long long)
            : d.longness == 1   ? va_arg(m_args, unsigned long)
                                : va_arg(m_args, unsigned int);
    }
    // Decided now because the digit loop below reduces value to 0. Zero gets no prefix.
    bool alternate = d.alternateForm && value != 0;
    int precision = d.precision;
    // Zero padding is turned into a minimum digit count, less one place for a sign. "%05d" of -42
    // gives precision 4, digits "0042" and the text "-0042".
    if (d.zeroPad && precision < d.width - (sign != 0))
        precision = d.width - (sign != 0);

    char buffer[kIntegerBufferSize];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const char* digits = kDigitSets + row.digits;
    // Runs at least once, so zero still prints "0", even with precision 0.
    do {
        *--p = digits[value % row.base];
        value /= row.base;
    } while (value > 0);
    for (long n = precision - (end - p); n > 0; --n)
        *--p = '0';
    if (sign)
        *--p = sign;
    if (alternate && row.prefix) {
        const char* prefix = kPrefixes + row.prefix;
        // Skips the octal prefix when zero fill already put a '0' in front. For hexadecimal the
        // first character compared is 'x' or 'X', which is no digit, so that prefix is written.
        if (*p != prefix[0]) {
            for (; *prefix; ++prefix)
                *--p = *prefix;
        }
    }
    paddedAscii(d, p, static_cast<size_t>(end - p));
}

// Scales the value to one digit before the point while tracking the decimal exponent, rounds by
// adding half a unit of the last place, then peels off digits. %g is settled as either the fixed
// or the exponent form once the exponent is known.
template <typename CharT>
void tengine<CharT>::formatFloat(const tconversion& row, const tdirective& d)
{
    double value = va_arg(m_args, double);
    int precision = d.precision < 0 ? 6 : d.precision;
    if (precision > kFloatPrecisionLimit)
        precision = kFloatPrecisionLimit;
    char sign;
    // Negative zero does not compare below 0.0, so it prints without a minus sign.
    if (value < 0.0) {
        value = -value;
        sign = '-';
    } else {
        sign = d.plusSign ? '+' : (d.blankSign ? ' ' : 0);
    }
    tconversionKind kind = row.kind;
    // For %g the precision counts significant digits; taking off the one before the point leaves
    // the decimals.
    if (kind == kGeneral && precision > 0)
        --precision;
    double rounder = 0.5;
    for (int i = precision; i > 0; --i)
        rounder *= 0.1;
    // Fixed form rounds at an absolute decimal place, so this must precede the scaling. "%.2f" of
    // 3.14159 becomes 3.14659, which is then cut to "3.14". The other forms round after scaling.
    if (kind == kFloat)
        value += rounder;
    // Must come before any digit is taken, since converting NaN to int is undefined.
    if (std::isnan(value)) {
        paddedAscii(d, "NaN", 3);
        return;
    }

    int exponent = 0;
    if (value > 0.0) {
        // Large steps first keep the number of multiplications, and so the accumulated rounding
        // error, small. An infinity does not shrink: its exponent climbs by 32 to 352, passes the
        // limit and is reported below.
        while (value >= 1e32 && exponent <= kExponentLimit) {
            value *= 1e-32;
            exponent += 32;
        }
        while (value >= 1e8 && exponent <= kExponentLimit) {
            value *= 1e-8;
            exponent += 8;
        }
        while (value >= 10.0 && exponent <= kExponentLimit) {
            value *= 0.1;
            ++exponent;
        }
        while (value < 1e-8 && exponent >= -kExponentLimit) {
            value *= 1e8;
            exponent -= 8;
        }
        while (value < 1.0 && exponent >= -kExponentLimit) {
            value *= 10.0;
            --exponent;
        }
        if (exponent > kExponentLimit || exponent < -kExponentLimit) {
            const char* text = sign == '-' ? "-Inf" : (sign == '+' ? "+Inf" : "Inf");
            paddedAscii(d, text, std::strlen(text));
            return;
        }
    }
    if (kind != kFloat) {
        value += rounder;
        // Rounding can carry into a second integer digit: "%e" of 9.9999999 reaches 10 and must
        // become 1.000000e+01.
        if (value >= 10.0) {
            value *= 0.1;
            ++exponent;
        }
    }
    bool removeTrailingZeros = false;
    if (kind == kGeneral) {
        removeTrailingZeros = !d.alternateForm;
        // Precision is already one less than the significant digits here. 1234.5 with "%g" has
        // exponent 3 and precision 5, so it stays fixed with 5 - 3 = 2 decimals: "1234.50", then
        // "1234.5" after trimming. A negative exponent adds decimals instead, at most 4, which the
        // buffer size allows for.
        if (exponent < -4 || exponent > precision) {
            kind = kExponent;
        } else {
            precision -= exponent;
            kind = kFloat;
        }
    }

    char buffer[kFloatBufferSize];
    char* p = buffer;
    int produced = 0;
    // Index of the highest digit before the point. The exponent form has just one integer digit,
    // so it starts at 0.
    int e2 = kind == kExponent ? 0 : exponent;
    bool point = precision > 0 || d.alternateForm || d.alternateForm2;
    if (sign)
        *p++ = sign;
    if (e2 < 0) {
        *p++ = '0';
    } else {
        for (; e2 >= 0; --e2)
            *p++ = nextDigit(value, produced);
    }
    if (point)
        *p++ = '.';
    // Writes the zeros between the point and the first significant digit; they use up precision
    // but not significant digits. With exponent -3 there are two, as in 0.00x.
    for (++e2; e2 < 0; --precision, ++e2)
        *p++ = '0';
    while (precision-- > 0)
        *p++ = nextDigit(value, produced);
    // Runs only when a point was written, since otherwise the zeros of an integer such as 100
    // would be cut. The loop stops at the point at the latest. A bare point is dropped, or
    // completed to ".0" under the '!' flag.
    if (removeTrailingZeros && point) {
        while (p[-1] == '0')
            --p;
        if (p[-1] == '.') {
            if (d.alternateForm2)
                *p++ = '0';
            else
                --p;
        }
    }
    if (kind == kExponent) {
        *p++ = kDigitSets[row.digits];
        int e = exponent;
        if (e < 0) {
            *p++ = '-';
            e = -e;
        } else {
            *p++ = '+';
        }
        // At least two exponent digits are written, a third only from 100 up: e+05, e+123.
        if (e >= 100) {
            *p++ = static_cast<char>('0' + e / 100);
            e %= 100;
        }
        *p++ = static_cast<char>('0' + e / 10);
        *p++ = static_cast<char>('0' + e % 10);
    }
    int length = static_cast<int>(p - buffer);
    // Zeros go between sign and digits: "%08.2f" of -3.14159 has "-3.14", moves the digits by 3
    // and gives "-0003.14". NaN and infinity returned earlier, so they are padded with spaces.
    if (d.zeroPad && !d.leftJustify && length < d.width) {
        int pad = d.width - length;
        int at = sign != 0;
        std::memmove(buffer + at + pad, buffer + at, static_cast<size_t>(length - at));
        std::memset(buffer + at, '0', static_cast<size_t>(pad));
        length = d.width;
    }
    paddedAscii(d, buffer, static_cast<size_t>(length));
}

// The precision is a repeat count: "%.3c" of 'x' gives "xxx", and "%.0c" gives nothing but the
// padding.
template <typename CharT>
void tengine<CharT>::formatCharacter(const tdirective& d)
{
    auto unit = static_cast<CharT>(va_arg(m_args, int));
    int count = d.precision >= 0 ? d.precision : 1;
    padded(d, static_cast<size_t>(count), [&] { appendRepeated(unit, count); });
}

// Precision, when set, limits the units taken from the text. A null pointer prints as an empty
// string, still padded to the width.
template <typename CharT>
void tengine<CharT>::formatString(const tconversion& row, const tdirective& d)
{
    const CharT* text = va_arg(m_args, const CharT*);
    // %z owns its argument, which came from malloc.
    std::unique_ptr<CharT, tfreeDeleter> owned(row.kind == kOwnedString ? const_cast<CharT*>(text) : nullptr);
    if (!text)
        return padded(d, 0, [] {});
    size_t length = d.precision >= 0 ? boundedLength(text, static_cast<size_t>(d.precision)) : unitLength(text);
    padded(d, length, [&] { append(text, length); });
}

// Doubles the quote character: '"' for %w, the apostrophe for %q and %Q. %Q also encloses the text
// in apostrophes and writes a null pointer as a bare NULL, while the others write "(NULL)". The
// precision plays no part here.
template <typename CharT>
void tengine<CharT>::formatEscaped(const tconversion& row, const tdirective& d)
{
    const CharT* text = va_arg(m_args, const CharT*);
    if (!text) {
        const char* none = row.kind == kSqlQuote ? "NULL" : "(NULL)";
        return paddedAscii(d, none, std::strlen(none));
    }
    const CharT quote = row.kind == kIdentifierEscape ? CharT('"') : CharT('\'');
    const bool enclose = row.kind == kSqlQuote;
    // The escaped length is counted first because right-justified padding has to be written before
    // the text. For "it's" it is 5 under %q and 7 under %Q.
    size_t length = enclose ? 2 : 0;
    for (const CharT* p = text; *p; ++p)
        length += *p == quote ? 2 : 1;
    padded(d, length, [&] {
        if (enclose)
            append(&quote, 1);
        const CharT* run = text;
        // Copies whole runs instead of single units. "it's" is appended as "it'" and then "'s",
        // which together read "it''s".
        for (const CharT* p = text; *p; ++p) {
            if (*p == quote) {
                append(run, static_cast<size_t>(p - run) + 1);
                run = p; // the quote starts the next run, so it is written twice
            }
        }
        append(run, unitLength(run));
        if (enclose)
            append(&quote, 1);
    });
}

// Appends word / 2 units of the record's text, with no search for a terminator. Width, precision
// and flags have no effect, and a null record or text adds nothing.
template <typename CharT>
void tengine<CharT>::formatCountedText()
{
    const auto* record = va_arg(m_args, const tcountedTextT<CharT>*);
    if (record && record->text)
        append(record->text, record->word / 2);
}

// Surrounds what emit appends with spaces up to the width. emit must append exactly length units,
// or the column comes out wrong; text longer than the width is not cut.
template <typename CharT>
template <typename Emit>
void tengine<CharT>::padded(const tdirective& d, size_t length, Emit emit)
{
    int spaces = length < static_cast<size_t>(d.width) ? d.width - static_cast<int>(length) : 0;
    if (!d.leftJustify)
        appendRepeated(' ', spaces);
    emit();
    if (d.leftJustify)
        appendRepeated(' ', spaces);
}

template <typename CharT>
void tengine<CharT>::paddedAscii(const tdirective& d, const char* text, size_t length)
{
    padded(d, length, [&] { appendAscii(text, length); });
}

// The narrow engine grows to length + 2 x n + 1 units, the wide one to exactly
// length + n + 1.
template <typename CharT>
void tengine<CharT>::makeRoom(size_t n)
{
    // Counted in 64 bits so the sum cannot wrap, with one unit reserved for the terminator that is
    // written later. Totals beyond INT_MAX are refused because length and capacity are ints.
    uint64_t needed = static_cast<uint64_t>(m_acc->length) + n + 1;
    if (needed <= static_cast<uint64_t>(m_acc->capacity))
        return;
    if (needed > INT_MAX)
        throw std::bad_alloc();
    uint64_t size = sizeof(CharT) == 1 ? needed + n : needed;
    if (size > INT_MAX)
        size = INT_MAX;
    auto grow = m_acc->grow ? m_acc->grow : &growBlock<CharT>;
    // A current pointer different from base marks a heap block owned by the accumulator. Capacity
    // is updated only after the growth succeeded, so a throw leaves the old state intact.
    m_acc->current = grow(m_acc->current, m_acc->length, static_cast<int>(size), m_acc->current != m_acc->base);
    m_acc->capacity = static_cast<int>(size);
}

// The text must not point into the accumulator's own block, since making room may move that block.
template <typename CharT>
void tengine<CharT>::append(const CharT* text, size_t n)
{
    if (n == 0)
        return;
    makeRoom(n);
    std::memcpy(m_acc->current + m_acc->length, text, n * sizeof(CharT));
    m_acc->length += static_cast<int>(n);
}

// Widens each byte to one unit, which is right for the ASCII text the formatters build.
template <typename CharT>
void tengine<CharT>::appendAscii(const char* text, size_t n)
{
    if (n == 0)
        return;
    makeRoom(n);
    CharT* out = m_acc->current + m_acc->length;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<CharT>(static_cast<unsigned char>(text[i]));
    m_acc->length += static_cast<int>(n);
}

// Fills in chunks of 32 units to save a capacity check per unit. A count of zero or less appends
// nothing.
template <typename CharT>
void tengine<CharT>::appendRepeated(CharT unit, int n)
{
    CharT chunk[kSpaceChunk];
    for (CharT& c : chunk)
        c = unit;
    while (n > 0) {
        int step = n < kSpaceChunk ? n : kSpaceChunk;
        append(chunk, static_cast<size_t>(step));
        n -= step;
    }
}

// A null buffer or a size of zero or less gives capacity 0, so the first append allocates. The
// buffer stays the caller's in either case.
template <typename CharT>
void initAccumulatorT(tformatAccumulatorT<CharT>* acc, CharT* buffer, int size)
{
    acc->base = buffer;
    acc->current = buffer;
    acc->length = 0;
    acc->capacity = buffer && size > 0 ? size : 0;
    acc->grow = &growBlock<CharT>;
}

// Runs one format and returns terminated text. The result is the caller's buffer when everything
// fitted, otherwise a malloc'd block the caller must free, so callers compare the returned pointer
// with the one they passed. The engine's result is not passed on: after a bad directive the text
// up to it is returned.
template <typename CharT, typename Engine>
CharT* formatToBuffer(CharT* buffer, int size, const CharT* fmt, va_list args, Engine engine)
{
    tformatAccumulatorT<CharT> acc;
    initAccumulatorT(&acc, buffer, size);
    try {
        engine(&acc, fmt, args);
        // Appending reserves the terminator's place itself, so this applies when nothing was
        // appended and there was no usable buffer. Even an empty result then gets a block of one
        // unit.
        if (acc.capacity < acc.length + 1) {
            acc.current = acc.grow(acc.current, acc.length, acc.length + 1, acc.current != acc.base);
            acc.capacity = acc.length + 1;
        }
    } catch (...) {
        // Frees the heap block alone, not the caller's buffer, before the exception goes on.
        if (acc.current != acc.base)
            std::free(acc.current);
        throw;
    }
    acc.current[acc.length] = 0;
    // Gives back surplus from the engine's growth; ten spare units or fewer are not worth a
    // realloc.
    if (acc.current != acc.base && acc.capacity - acc.length > 10) {
        // A failed shrink keeps the larger block, which is as good.
        void* shrunk = std::realloc(acc.current, static_cast<size_t>(acc.length + 1) * sizeof(CharT));
        if (shrunk)
            acc.current = static_cast<CharT*>(shrunk);
    }
    return acc.current;
}

} // namespace

void initAccumulator(tformatAccumulator* acc, char* buffer, int size) { initAccumulatorT(acc, buffer, size); }

void initAccumulatorW(tformatAccumulatorW* acc, char16_t* buffer, int size) { initAccumulatorT(acc, buffer, size); }

// Appends after what the accumulator already holds, so several calls can build one text. No
// terminator is written, and any heap block stays with the accumulator for its owner to free.
int printfEngine(tformatAccumulator* acc, const char* fmt, va_list args)
{
    return tengine<char>(acc, args).run(fmt);
}

int printfEngineW(tformatAccumulatorW* acc, const char16_t* fmt, va_list args)
{
    return tengine<char16_t>(acc, args).run(fmt);
}

char* vformatToBuffer(char* buffer, int size, const char* fmt, va_list args)
{
    return formatToBuffer(buffer, size, fmt, args, &printfEngine);
}

char16_t* vformatToBufferW(char16_t* buffer, int size, const char16_t* fmt, va_list args)
{
    return formatToBuffer(buffer, size, fmt, args, &printfEngineW);
}
