// The formatting engines, checked against the printf() of the sqlite3
// command, which runs the same engine (format_cases.inc, written by
// gen_format_cases.py). Every case runs through the narrow and the wide engine
// with buffers of 0, 1, 24 and 4096 units, so the output also grows past the
// caller's buffer.
//
// Where our engine differs from sqlite3 3.40 on purpose (the rows carry a
// comment in format_cases.inc):
// - "l" reads a long, 64-bit on Linux. sqlite3's printf() reads every integer
//   as 64 bits, so those rows agree; an engine that skipped "l" and read an
//   int would print garbage for a long.
// - the width is capped at 340, the precision at 310 (165 for floats);
//   sqlite3 no longer caps them.
// - "%.0c" prints nothing; sqlite3 prints the character once.
// - the precision does not limit %q, %Q and %w; sqlite3 cuts the text.
// - "%+ d" gives "+5" (plus wins); sqlite3 gives " 5" (the last flag wins).
// - "%#.5o" adds no "0" before digits that already start with 0.
// - %S is a text like %s; sqlite3 has no %S.
// - a blank sign flag does not put a space before "Inf"; sqlite3 does.
// - "!" keeps the trailing zeros of %f and %e and never raises the 16
//   significant digits of a double; sqlite3 removes them and prints 26.
// - %f rounds the double as it is: "%.2f" of 1.005 (stored as 1.00499...)
//   gives "1.00"; sqlite3 nudges it up by 3e-16 of the value to "1.01".
// - sqlite3 scales in long double, we in double: "%f" of the largest double
//   starts 1797693134862316 here and 1797693134862315 in sqlite3.
// sqlite3's printf() cannot give NaN, %n, %T or the engine's return value;
// those are checked by hand below.

#include <gtest/gtest.h>

#include <malloc.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "zarn_common/tformat.h"
#include "zarn_common/tformat_impl.h"

namespace {

// A %z argument: copied into a fresh malloc block for every call, which the
// engine frees.
struct townedText {
    const char* text;
};

std::u16string widen(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

template <typename CharT>
std::string narrow(const CharT* text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Turns the table's arguments into what the engine of CharT reads, keeping
// converted texts alive for one call.
template <typename CharT>
class tcallArguments {
public:
    template <typename T>
    T operator()(T value) { return value; }

    const CharT* operator()(const char* text)
    {
        if (!text)
            return nullptr;
        if constexpr (sizeof(CharT) == 1) {
            return text;
        } else {
            m_texts.push_back(widen(text));
            return m_texts.back().c_str();
        }
    }

    CharT* operator()(townedText owned)
    {
        const CharT* text = (*this)(owned.text);
        if (!text)
            return nullptr;
        size_t n = std::char_traits<CharT>::length(text) + 1;
        auto* block = static_cast<CharT*>(std::malloc(n * sizeof(CharT)));
        std::memcpy(block, text, n * sizeof(CharT));
        return block;
    }

private:
    std::deque<std::basic_string<CharT>> m_texts;
};

char* formatTo(char* buffer, int size, const char* fmt, va_list args)
{
    return vformatToBuffer(buffer, size, fmt, args);
}

char16_t* formatTo(char16_t* buffer, int size, const char16_t* fmt, va_list args)
{
    return vformatToBufferW(buffer, size, fmt, args);
}

template <typename CharT>
CharT* callFormat(CharT* buffer, int size, const CharT* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CharT* result = formatTo(buffer, size, fmt, args);
    va_end(args);
    return result;
}

template <typename CharT, typename... A>
void checkFormat(const char* expected, const char* fmt, A... args)
{
    for (int size : { 0, 1, 24, 4096 }) {
        tcallArguments<CharT> convert;
        std::vector<CharT> buffer(static_cast<size_t>(size) + 1, CharT('#'));
        CharT* base = size > 0 ? buffer.data() : nullptr;
        CharT* result = callFormat<CharT>(base, size, convert(fmt), convert(args)...);
        ASSERT_NE(result, nullptr);
        std::string text = narrow(result);
        bool fits = std::strlen(expected) < static_cast<size_t>(size);
        EXPECT_EQ(result == base, fits) << "format \"" << fmt << "\", buffer of " << size;
        if (result != base)
            std::free(result);
        EXPECT_EQ(text, expected) << "format \"" << fmt << "\", buffer of " << size;
    }
}

// Output and return value of one engine call.
struct tengineRun {
    int result;
    std::string text;
};

tengineRun runEngine(const char* fmt, ...)
{
    tformatAccumulator acc;
    char buffer[8];
    initAccumulator(&acc, buffer, sizeof buffer);
    va_list args;
    va_start(args, fmt);
    int result = printfEngine(&acc, fmt, args);
    va_end(args);
    std::string text(acc.current, static_cast<size_t>(acc.length));
    if (acc.current != acc.base)
        std::free(acc.current);
    return { result, text };
}

tengineRun runEngineW(const char16_t* fmt, ...)
{
    tformatAccumulatorW acc;
    initAccumulatorW(&acc, nullptr, 0);
    va_list args;
    va_start(args, fmt);
    int result = printfEngineW(&acc, fmt, args);
    va_end(args);
    std::u16string text(acc.current ? acc.current : u"", static_cast<size_t>(acc.length));
    std::free(acc.current);
    return { result, narrow(text.c_str()) };
}

std::string format(const char* fmt, ...)
{
    char buffer[24];
    va_list args;
    va_start(args, fmt);
    char* result = vformatToBuffer(buffer, sizeof buffer, fmt, args);
    va_end(args);
    std::string text(result);
    if (result != buffer)
        std::free(result);
    return text;
}

std::u16string formatW(const char16_t* fmt, ...)
{
    char16_t buffer[24];
    va_list args;
    va_start(args, fmt);
    char16_t* result = vformatToBufferW(buffer, 24, fmt, args);
    va_end(args);
    std::u16string text(result);
    if (result != buffer)
        std::free(result);
    return text;
}

} // namespace

TEST(FormatEngine, NarrowMatchesSqlitePrintf)
{
#define FORMAT_CASE(expected, ...) checkFormat<char>(expected, __VA_ARGS__);
#include "format_cases.inc"
#undef FORMAT_CASE
}

TEST(FormatEngine, WideMatchesSqlitePrintf)
{
#define FORMAT_CASE(expected, ...) checkFormat<char16_t>(expected, __VA_ARGS__);
#include "format_cases.inc"
#undef FORMAT_CASE
}

TEST(FormatEngine, NotANumber)
{
    EXPECT_EQ(format("%f", NAN), "NaN");
    EXPECT_EQ(format("%+f", -NAN), "NaN");
    EXPECT_EQ(format("%10e|", NAN), "       NaN|");
    EXPECT_EQ(format("%-6g|", NAN), "NaN   |");
    EXPECT_EQ(format("%08G|", NAN), "     NaN|");
    EXPECT_EQ(formatW(u"%f", NAN), u"NaN");
}

TEST(FormatEngine, ReturnsUnitsOrMinusOneOnABadConversion)
{
    struct {
        const char* fmt;
        int result;
        const char* text;
    } cases[] = {
        { "", 0, "" },
        { "plain", 5, "plain" },
        { "abc%", -1, "abc%" },
        { "ab%kcd", -1, "ab" },
        { "x%5", -1, "x" },
        { "x%-", -1, "x" },
        { "x%.", -1, "x" },
        { "x%l", -1, "x" },
        { "%I64d", -1, "" },
        { "%hd", -1, "" },
        { "%jd", -1, "" },
        { "%Lf", -1, "" },
        { "%,d", -1, "" },
    };
    for (const auto& c : cases) {
        tengineRun run = runEngine(c.fmt, 1);
        EXPECT_EQ(run.result, c.result) << c.fmt;
        EXPECT_EQ(run.text, c.text) << c.fmt;
    }
    tengineRun run = runEngine("%d-%s", 12, "long enough to grow");
    EXPECT_EQ(run.result, 22);
    EXPECT_EQ(run.text, "12-long enough to grow");
    EXPECT_EQ(runEngineW(u"a%kb").result, -1);
    EXPECT_EQ(runEngineW(u"a%kb").text, "a");
    EXPECT_EQ(runEngineW(u"50%").result, -1);
    EXPECT_EQ(runEngineW(u"50%").text, "50%");
}

TEST(FormatEngine, ZTakesAndFreesItsText)
{
    // "%zu" is %z followed by "u"; the leak checker sees a text not freed.
    tengineRun run = runEngine("%zu|%z", strdup("ab"), strdup("cd"));
    EXPECT_EQ(run.text, "abu|cd");
    EXPECT_EQ(run.result, 6);
    auto* wide = static_cast<char16_t*>(std::malloc(3 * sizeof(char16_t)));
    std::memcpy(wide, u"xy", 3 * sizeof(char16_t));
    EXPECT_EQ(formatW(u"%.1z|", wide), u"x|");
}

TEST(FormatEngine, CountStoresUnitsSoFar)
{
    int first = -1;
    int second = -1;
    EXPECT_EQ(format("abc%n%d%5n|%n", &first, 42, &second, static_cast<int*>(nullptr)), "abc42|");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 5);
    int wide = -1;
    EXPECT_EQ(formatW(u"\u4E2D%n!", &wide), u"\u4E2D!");
    EXPECT_EQ(wide, 1);
}

TEST(FormatEngine, CountedTextAppendsHalfItsWord)
{
    tcountedText hello { "hello world", 10 };
    tcountedText odd { "hello world", 11 };
    tcountedText noText { nullptr, 8 };
    EXPECT_EQ(format("[%T][%T][%T][%T]", &hello, &odd, &noText, static_cast<tcountedText*>(nullptr)),
              "[hello][hello][][]");
    EXPECT_EQ(format("[%8T]", &hello), "[hello]");
    tcountedTextW wide { u"\u4E2D\u6587text", 4 };
    EXPECT_EQ(formatW(u"[%T]", &wide), u"[\u4E2D\u6587]");
}

TEST(FormatEngine, WideUnitsPassThrough)
{
    EXPECT_EQ(formatW(u"%c%.3c|%-3c|", 0x4E2D, 0x263A, u'x'), u"\u4E2D\u263A\u263A\u263A|x  |");
    EXPECT_EQ(formatW(u"%s|%.1S|%5s|", u"\u00E9t\u00E9", u"\u00E9t\u00E9", u"\u4E2D"),
              u"\u00E9t\u00E9|\u00E9|    \u4E2D|");
    EXPECT_EQ(formatW(u"%q|%Q|%w", u"\u4E2D'", u"'\u4E2D", u"\"\u4E2D"), u"\u4E2D''|'''\u4E2D'|\"\"\u4E2D");
    EXPECT_EQ(formatW(u"\u4E2D%d\u6587", 5), u"\u4E2D5\u6587");
    EXPECT_EQ(format("%s|%.1s", "\xC3\xA9t\xC3\xA9", "\xC3\xA9"), "\xC3\xA9t\xC3\xA9|\xC3");
    EXPECT_EQ(format("%c", 0x141), "A");
}

TEST(FormatEngine, HugeWidthsAndPrecisionsSaturate)
{
    EXPECT_EQ(format("%99999999999d|", 1), std::string(339, ' ') + "1|");
    EXPECT_EQ(format("%.99999999999s|", "abc"), "abc|");
    EXPECT_EQ(format("%*d|", INT_MIN, 1), "1" + std::string(339, ' ') + "|");
    EXPECT_EQ(format("%.*s|", INT_MIN, "abc"), "abc|");
    EXPECT_EQ(format("%.*f", INT_MAX, 1.0), "1." + std::string(165, '0'));
}

TEST(FormatEngine, LongArgumentIs64Bit)
{
    EXPECT_EQ(format("%ld|%lu|%lx", -(1L << 40), ~0UL, 1UL << 63), "-1099511627776|18446744073709551615|8000000000000000");
    EXPECT_EQ(format("%p", reinterpret_cast<void*>(~uintptr_t(0))), "FFFFFFFFFFFFFFFF");
}

// Records the growth requests of one engine call.
struct tgrowthLog {
    static std::vector<std::pair<int, bool>>& requests()
    {
        static std::vector<std::pair<int, bool>> log;
        return log;
    }
    template <typename CharT>
    static CharT* grow(CharT* old, int copyUnits, int newUnits, bool ownsOld)
    {
        requests().emplace_back(newUnits, ownsOld);
        auto* block = static_cast<CharT*>(std::malloc(static_cast<size_t>(newUnits) * sizeof(CharT)));
        if (copyUnits > 0)
            std::memcpy(block, old, static_cast<size_t>(copyUnits) * sizeof(CharT));
        if (ownsOld)
            std::free(old);
        return block;
    }
};

template <typename CharT>
std::vector<std::pair<int, bool>> growthOf(const CharT* fmt, ...)
{
    tgrowthLog::requests().clear();
    tformatAccumulatorT<CharT> acc;
    CharT buffer[4];
    if constexpr (sizeof(CharT) == 1)
        initAccumulator(&acc, buffer, 4);
    else
        initAccumulatorW(&acc, buffer, 4);
    acc.grow = &tgrowthLog::grow<CharT>;
    va_list args;
    va_start(args, fmt);
    if constexpr (sizeof(CharT) == 1)
        printfEngine(&acc, fmt, args);
    else
        printfEngineW(&acc, fmt, args);
    va_end(args);
    if (acc.current != acc.base)
        std::free(acc.current);
    return tgrowthLog::requests();
}

TEST(FormatEngine, NarrowGrowsByTwiceTheAppendWideByExactly)
{
    // A 10-unit text into 4 units: narrow 0 + 2 x 10 + 1, wide 0 + 10 + 1;
    // then 3 more units fit the narrow block but grow the wide one.
    using tlog = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(growthOf("%sxyz", "0123456789"), (tlog { { 21, false } }));
    EXPECT_EQ(growthOf(u"%sxyz", u"0123456789"), (tlog { { 11, false }, { 14, true } }));
    EXPECT_EQ(growthOf("ab"), tlog {});
}

TEST(FormatEngine, HeapResultIsShrunkToItsText)
{
    std::string text(1000, 'x');
    char small[1];
    char* result = callFormat<char>(small, 1, "%s", text.c_str());
    ASSERT_NE(result, small);
    EXPECT_EQ(std::strlen(result), 1000u);
    // Grown to 2001 bytes, then shrunk to 1001.
    EXPECT_LT(malloc_usable_size(result), 1100u);
    std::free(result);
}
