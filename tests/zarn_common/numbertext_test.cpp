/*
 * Checks how TAnsiString and the free parsers turn text into numbers, and numbers into decimal,
 * hex, float, file size and duration texts. Most tests walk a table of inputs and expected texts,
 * reusing one string so that every setter must replace what the last one left. The member parsers
 * stop at the ends of their type's range, while the free ones wrap around. Duration units depend
 * on the ANSI charset, so they are checked once as UTF-8 and once as GBK bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdint>

#include "text_printers.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

// Holds the charset override for one scope. The destructor withdraws it on every way out of the
// test, so later tests don't run with it.
struct tgbkansi {
    tgbkansi() { setAnsiCharsetForTesting("GBK"); }
    ~tgbkansi() { setAnsiCharsetForTesting(nullptr); }
};

}  // namespace

TEST(NumberText, ParsersSaturate)
{
    // Leading white space and one sign are taken, then digits up to the first other character.
    // 2147483648 is one too many for toInt(), which answers INT_MAX, but fits toInt64().
    struct tcase {
        const char* text;
        int value;
        int64_t value64;
    } cases[] = {
        { " \t\r\n\v\f-42abc", -42, -42 },
        { "+17", 17, 17 },
        { "", 0, 0 },
        { "   ", 0, 0 },
        { "x12", 0, 0 },
        { "2147483647", INT_MAX, 2147483647LL },
        { "2147483648", INT_MAX, 2147483648LL },
        { "-2147483648", INT_MIN, -2147483648LL },
        { "-2147483649", INT_MIN, -2147483649LL },
        { "99999999999999999999", INT_MAX, INT64_MAX },
        { "-99999999999999999999", INT_MIN, INT64_MIN },
        { "-9223372036854775808", INT_MIN, INT64_MIN },
    };
    for (const tcase& c : cases) {
        TAnsiString s(c.text);
        EXPECT_EQ(s.toInt(), c.value) << c.text;
        EXPECT_EQ(s.toInt64(), c.value64) << c.text;
    }
}

TEST(NumberText, FreeParsersWrap)
{
    EXPECT_EQ(strToIntN(nullptr, 5), 0);
    EXPECT_EQ(strToIntN("", 5), 0);
    // The limit counts digits only: the two spaces and the sign are not charged, so 3 leaves 123.
    // Zero reads no digit, and -1 sets no limit.
    EXPECT_EQ(strToIntN("  -12345", 3), -123);
    EXPECT_EQ(strToIntN("12345", 0), 0);
    EXPECT_EQ(strToIntN("12345", -1), 12345);
    EXPECT_EQ(strToIntN("4294967297", -1), 1);  // wraps in 32 bits
    EXPECT_EQ(strToInt64("\n+9000000000"), 9000000000LL);
    // The text is 2^64 + 1, so 1 remains after wrapping in 64 bits.
    EXPECT_EQ(strToInt64("18446744073709551617"), 1);
    EXPECT_EQ(strToInt64(nullptr), 0);
}

TEST(NumberText, IntegerAndHexTexts)
{
    TAnsiString s;
    EXPECT_EQ(s.setInt(INT_MIN), "-2147483648");
    EXPECT_EQ(s.setInt(0), "0");
    EXPECT_EQ(s.setInt64(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(s.setUInt64(UINT64_MAX), "18446744073709551615");

    // The width is exact: the low digits are kept and zeros fill the left, even past the 16 digits
    // of the type. 0x1234 at width 2 gives 34; a width of zero or less gives an empty text.
    struct tcase {
        uint64_t value;
        int width;
        const char* text;
    } hex[] = { { 255, 4, "00FF" }, { 0x1234, 2, "34" }, { 0xABC, 3, "ABC" }, { 1, 0, "" },
                { 0x0123456789ABCDEFull, 16, "0123456789ABCDEF" }, { 0xF, 18, "00000000000000000F" }, { 7, -1, "" } };
    for (const tcase& c : hex)
        EXPECT_EQ(s.setHex64(c.value, c.width), c.text) << c.width;

    const unsigned char digest[16] = { 0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x20, 0x30,
                                       0x40, 0x50, 0x60, 0x70, 0x8A, 0x9B, 0xAC, 0xBD };
    EXPECT_EQ(s.setHex128(digest), "00017F80FF102030405060708A9BACBD");
    // A null digest leaves the string as the previous call made it.
    EXPECT_EQ(s.setHex128(nullptr), "00017F80FF102030405060708A9BACBD");

    // Setters rebuild the text: a heap string with a short number goes inline.
    TAnsiString big("a text long enough to leave the inline store");
    EXPECT_TRUE(big.setInt(5).isInline());
}

TEST(NumberText, FloatTexts)
{
    // Digits are significant digits, and trailing zeros go. The exponent form takes over when the
    // rounded number needs more whole digits than allowed: 9999.7 at 4 digits rounds to 10000 and
    // becomes 1.e+04, keeping its point. The tie 12345 goes up to 1.235.
    struct tcase {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        { 2.0, 4, "2" }, { 1.5, 4, "1.5" }, { 0.5, 4, "0.5" }, { 0.125, 4, "0.125" }, { 1234.56, 4, "1235" },
        { 12345, 4, "1.235e+04" }, { 0.05, 4, "5.e-02" }, { 0.0, 4, "0" }, { -2.25, 4, "-2.25" },
        { 9999.7, 4, "1.e+04" }, { 3.14159265, 3, "3.14" }, { 1e-10, 6, "1.e-10" }, { 100, 2, "1.e+02" },
        { 99, 2, "99" },
    };
    TAnsiString s;
    for (const tcase& c : cases)
        EXPECT_EQ(s.setFloat(c.value, c.digits), c.text) << c.value << " " << c.digits;
    EXPECT_TRUE(s.setFloat(1.0, 0).isEmpty());
    EXPECT_TRUE(s.setFloat(1.0, 1000).isEmpty());
}

TEST(NumberText, FileSizes)
{
    // Fractions are cut, not rounded: KB shows none, MB and GB one digit, TB two. 1.1 MB is
    // 1153433.6 bytes, so 1153434 shows 1.1MB and 1153433 just 1MB. A zero fraction is left out,
    // but 1.50TB keeps both digits.
    struct tcase {
        int64_t bytes;
        const char* text;
    } cases[] = {
        { 0, "0B" }, { 1023, "1023B" }, { 1024, "1KB" }, { 1536, "1KB" }, { 1048575, "1023KB" }, { 1048576, "1MB" },
        { 1153434, "1.1MB" }, { 1153433, "1MB" }, { 1572864, "1.5MB" }, { 1073741823, "1023.9MB" },
        { 1610612736, "1.5GB" }, { 1073741824, "1GB" }, { 1099511627776LL, "1TB" }, { 1154487209165LL, "1.05TB" },
        { 1649267441664LL, "1.50TB" }, { -5, "-5B" }, { INT64_MAX, "8388607.99TB" },
    };
    TAnsiString s;
    for (const tcase& c : cases)
        EXPECT_EQ(s.setFileSize(c.bytes), c.text) << c.bytes;
}

TEST(NumberText, DurationsInUtf8)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    // Parts that are zero are left out, so 7205 seconds shows hours and seconds without minutes.
    // The count is taken as signed, which turns the largest one into -1.
    struct tcase {
        unsigned int seconds;
        const char* text;
    } cases[] = {
        { 0, "0秒" }, { 59, "59秒" }, { 60, "1分" }, { 61, "1分1秒" }, { 3599, "59分59秒" }, { 3600, "1时" },
        { 3661, "1时1分1秒" }, { 7205, "2时5秒" }, { 7260, "2时1分" }, { 4294967295u, "-1秒" },
    };
    TAnsiString s;
    for (const tcase& c : cases)
        EXPECT_EQ(s.setDuration(c.seconds), c.text) << c.seconds;
    // Below one second the text is in milliseconds with the fraction cut; 61500 is shown in whole
    // seconds instead.
    EXPECT_EQ(s.setDurationMs(999.9), "999毫秒");
    EXPECT_EQ(s.setDurationMs(0), "0毫秒");
    EXPECT_EQ(s.setDurationMs(61500), "1分1秒");
    EXPECT_EQ(s.setDurationMs(1e300), "-1秒");  // clamped to the largest count, taken as signed
}

TEST(NumberText, DurationsInGbk)
{
    tgbkansi gbk;
    // The literals are split after each unit because a hex escape takes in every hex digit that
    // follows: joined, \xD6 and the digit 1 would be read as one escape.
    struct tcase {
        unsigned int seconds;
        const char* bytes;
    } cases[] = {
        { 59, "59\xC3\xEB" }, { 60, "1\xB7\xD6" }, { 61, "1\xB7\xD6" "1\xC3\xEB" }, { 3600, "1\xCA\xB1" },
        { 3661, "1\xCA\xB1" "1\xB7\xD6" "1\xC3\xEB" },
    };
    TAnsiString s;
    for (const tcase& c : cases)
        EXPECT_EQ(s.setDuration(c.seconds), c.bytes) << c.seconds;
    EXPECT_EQ(s.setDurationMs(999.9), "999\xBA\xC1\xC3\xEB");
}
