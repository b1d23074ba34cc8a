/*
 * Pins down the edge behaviour of free string functions: hex encoding and decoding, ASCII-only
 * case-insensitive search, and wildcard matching on UTF-16 text. Most tests run a table of inputs
 * and expected results and print the inputs on failure, with null pointers shown as "(null)"
 * because streaming a null char pointer is undefined. Each function must accept null and empty
 * input, though the answer differs between them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zarn_common/tstrfuncs.h"

TEST(HexEncode, UpperAndLowerCase)
{
    const unsigned char bytes[] = { 0x01, 0xAB, 0xFF, 0x00, 0x7E };
    // Five bytes become ten digits and a NUL, so 11 of the 16 characters are used. The last
    // argument selects upper case with 0 and lower case with 1; the returned length leaves out the
    // NUL.
    char out[16];
    EXPECT_EQ(hexEncode(bytes, 5, out, 0), 10);
    EXPECT_STREQ(out, "01ABFF007E");
    EXPECT_EQ(hexEncode(bytes, 5, out, 1), 10);
    EXPECT_STREQ(out, "01abff007e");
}

TEST(HexEncode, NothingToEncodeWritesOnlyTheNul)
{
    const unsigned char bytes[] = { 0x12 };
    for (int n : { 0, -3 }) {
        // The buffer starts with text, so an empty result proves that the NUL was written even for
        // a zero or negative length.
        char out[4] = "xyz";
        EXPECT_EQ(hexEncode(bytes, n, out, 0), 0);
        EXPECT_STREQ(out, "");
    }
    EXPECT_EQ(hexEncode(bytes, 1, nullptr, 0), 0);
}

TEST(HexStrToInt64, Table)
{
    // An x drops the digits before it, so "abcx12" gives 0x12 and "0x1F" needs no special prefix
    // rule. More than 16 digits push the first ones out, and a set top bit makes the result
    // negative. For "z", code 0x7A, the low bits give 10, plus 9 is 19, and four bits of that
    // leave 3.
    struct {
        const char* text;
        int64_t value;
    } cases[] = {
        { nullptr, 0 },
        { "", 0 },
        { "ff", 255 },
        { "0XfF", 255 },
        { "0x1F", 31 },
        { "1F", 31 },
        { "10", 16 },
        { "x", 0 },
        { "abcx12", 0x12 },
        { "123456789ABCDEF01", 0x23456789ABCDEF01 }, // only the last 16 digits
        { "FFFFFFFFFFFFFFFF", -1 },
        { "8000000000000000", INT64_MIN },
        // Other characters give their low four bits, plus 9 for letters.
        { "g", 0 },
        { "z", 3 },
        { " 1", 0x01 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexStrToInt64(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(NoCase, StartsWith)
{
    // An empty prefix is not a match. "@" and "`" differ only in the bit that separates "A" from
    // "a", as do "[" and "{", so folding by that bit alone would wrongly call them equal.
    struct {
        const char* text;
        const char* prefix;
        bool result;
    } cases[] = {
        { "ABCdef", "abc", true },
        { "abc", "ABC", true },
        { "abc", "ABCD", false },
        { "abc", "", false },
        { "", "a", false },
        { nullptr, "a", false },
        { "abc", nullptr, false },
        { "@a", "`A", false }, // only a to z fold
        { "[x", "{X", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(strStartsWithNoCase(c.text, c.prefix), c.result)
            << (c.text ? c.text : "(null)") << " / " << (c.prefix ? c.prefix : "(null)");
}

TEST(NoCase, EndsWith)
{
    // n is the length of the text to look at, and -1 means up to the NUL. With 9, "photo.JPG.bak"
    // is cut to "photo.JPG" and matches; with 0 there is no text left to match.
    struct {
        const char* text;
        const char* suffix;
        int n;
        bool result;
    } cases[] = {
        { "photo.JPG", ".jpg", -1, true },
        { "a.jpg", ".JPG", 5, true },
        { "photo.JPG", "", -1, false },
        { "photo.JPG", ".jpg", 0, false },
        { "jpg", ".jpg", -1, false },
        { "photo.JPG.bak", ".jpg", 9, true }, // n limits the text
        { "photo.JPG.bak", ".jpg", -1, false },
        { nullptr, ".jpg", -1, false },
        { "photo.jpg", nullptr, -1, false },
        { "x.jp@", ".JP`", -1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(strEndsWithNoCase(c.text, c.suffix, c.n), c.result)
            << (c.text ? c.text : "(null)") << " / " << (c.suffix ? c.suffix : "(null)") << " / " << c.n;
}

TEST(NoCase, Find)
{
    const char* text = "Hello World, hello";
    EXPECT_EQ(strFindNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(strFindNoCase(text, "HELLO"), text);
    EXPECT_EQ(strFindNoCase(text, "D, H"), text + 10);
    EXPECT_EQ(strFindNoCase(text, "hello!"), nullptr);
    // An empty or null search text is found at the start, whereas the prefix and suffix tests
    // above answer false for it.
    EXPECT_EQ(strFindNoCase(text, ""), text);
    EXPECT_EQ(strFindNoCase(text, nullptr), text);
    EXPECT_EQ(strFindNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(strFindNoCase(nullptr, nullptr), nullptr);
    // The attempt at index 0 fails on its third character. The search has to go on from index 1,
    // not behind the part already compared, or it would miss the match.
    EXPECT_STREQ(strFindNoCase("aaab", "AAB"), "aab");
    EXPECT_EQ(strFindNoCase("abc", "abcd"), nullptr);
}

TEST(NoCase, FindWide)
{
    const char16_t* path = u"/home/u/Photos/IMG_0001.jpg";
    EXPECT_EQ(wcsFindNoCase(path, u"photos/img_"), path + 8);
    EXPECT_EQ(wcsFindNoCase(path, u".JPEG"), nullptr);
    EXPECT_EQ(wcsFindNoCase(path, u""), path);
    EXPECT_EQ(wcsFindNoCase(nullptr, u"a"), nullptr);
    // Only ASCII letters fold: the umlauts must match exactly.
    const char16_t* german = u"\u00C4rger.txt";
    EXPECT_EQ(wcsFindNoCase(german, u"\u00E4RGER"), nullptr);
    EXPECT_EQ(wcsFindNoCase(german, u"\u00C4RGER"), german);
}

TEST(Wildcard, Table)
{
    // Matching is case-sensitive, "?" takes exactly one unit, and null counts as empty text. In
    // the first row "*" must give up the first "abc" and retry with the second. The last row has
    // many stars and no possible match, so an implementation that tries every split would take
    // extremely long.
    struct {
        const char16_t* text;
        const char16_t* pattern;
        bool result;
    } cases[] = {
        { u"abcabc", u"*abc", true },
        { u"bb", u"*b", true },
        { u"a", u"*ab", false },
        { u"a.jpg", u"*.JPG", false },
        { u"", u"*", true },
        { u"", u"?", false },
        { u"", u"", true },
        { u"a", u"", false },
        { u"abc", u"a?c", true },
        { u"ac", u"a?c", false },
        { u"abc", u"a**c", true },
        { u"abc", u"*", true },
        { u"abc", u"?*", true },
        { u"abc", u"????", false },
        { u"abc", u"abc*", true },
        { u"abc", u"abcd*", false },
        { u"photo.jpg", u"*.jpg", true },
        { u"photo.jpeg", u"*.jpg", false },
        { u"aXbXc", u"a*b*c", true },
        { u"ab", u"a*b*c", false },
        { u"/p/\u4E2D\u6587.png", u"/p/??.png", true },
        { nullptr, u"*", true },
        { nullptr, u"?", false },
        { u"", nullptr, true },
        { u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*a*a*a*c", false },
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char16_t* p = c.pattern; p && *p; ++p)
            shown += *p < 0x80 ? static_cast<char>(*p) : '?';
        EXPECT_EQ(wcsWildcardMatch(c.text, c.pattern), c.result) << "pattern " << shown;
    }
}

TEST(Wildcard, PatternLimitedToItsFirstUnits)
{
    // The first pattern is units 0 to 4, the semicolon is unit 5, and the second pattern starts at
    // unit 6. A limit of 4 leaves "*.jp", which does not match "a.jpg".
    const char16_t* list = u"*.jpg;*.png";
    EXPECT_TRUE(wcsWildcardMatchN(u"a.jpg", list, 5));
    EXPECT_FALSE(wcsWildcardMatchN(u"a.png", list, 5));
    EXPECT_TRUE(wcsWildcardMatchN(u"a.png", list + 6, 5));
    EXPECT_FALSE(wcsWildcardMatchN(u"a.jpg", list, 4));
    EXPECT_TRUE(wcsWildcardMatchN(u"a.jpg;*.png", list, -1) == wcsWildcardMatch(u"a.jpg;*.png", list));
    EXPECT_TRUE(wcsWildcardMatchN(u"x.png", list + 6, 100)); // stops at the NUL
    // A limit of 0 is an empty pattern, which matches only empty text, while -1 above means the
    // whole pattern.
    EXPECT_TRUE(wcsWildcardMatchN(u"", list, 0));
    EXPECT_FALSE(wcsWildcardMatchN(u"a", list, 0));
}
