/*
 * Checks a UTF-16 string class with inline storage for short text: its memory growth, editing,
 * path helpers, number formatting, charset conversion and hashing. The tests compare exact
 * capacities and isInline(), so they fix the growth policy as well as the text. Many calls modify
 * a temporary and compare the returned string directly. The ANSI tests depend on process-wide
 * state, the C locale and the code page override, which has to be set before the conversions that
 * use it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "text_printers.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace {

std::u16string repeat(char16_t c, int n)
{
    return std::u16string(static_cast<size_t>(n), c);
}

// The std::string is built from c_str() before the temporary returned by fileNameToBytes is
// destroyed.
std::string show(const TWideString& s)
{
    return fileNameToBytes(s).c_str();
}

// Makes the ANSI code page GBK for one test.
struct tgbkansi {
    // The override lasts as long as the object lives, and the destructor takes it back even when a
    // test returns early.
    tgbkansi() { setAnsiCharsetForTesting("GBK"); }
    ~tgbkansi() { setAnsiCharsetForTesting(nullptr); }
};

}  // namespace

TEST(TWideStringStorage, InlineHeapAndGrowth)
{
    // 23 units is the longest text kept inline. The capacities fit growth by half, made even: 23 +
    // 11 = 34, then 34 + 17 = 51, which becomes 52.
    TWideString s23(repeat(u'a', 23).c_str());
    EXPECT_TRUE(s23.isInline());
    TWideString s24(repeat(u'a', 24).c_str());
    EXPECT_FALSE(s24.isInline());
    EXPECT_EQ(s24.capacity(), 34);
    s24.reserve(35);
    EXPECT_EQ(s24.capacity(), 52);
    EXPECT_EQ(s24, repeat(u'a', 24).c_str());

    // The 30 units first push source onto the heap. A copy does not take over its capacity: 40
    // stays, 41 is made even, and a short text held on the heap gets 32 although it would fit
    // inline.
    for (auto [length, capacity] : std::initializer_list<std::pair<int, int>> { { 5, 32 }, { 40, 40 }, { 41, 42 } }) {
        TWideString source(repeat(u'h', 30).c_str());
        source.assign(repeat(u'x', length).c_str());
        TWideString copy(source);
        EXPECT_EQ(copy.capacity(), capacity) << length;
        EXPECT_EQ(copy, source);
    }

    TWideString moved(std::move(s24));
    // Reading s24 after the move is intended: the class promises that a moved-from string is empty
    // and back in its inline storage.
    EXPECT_TRUE(s24.isInline());
    EXPECT_TRUE(s24.isEmpty());
    EXPECT_EQ(moved.length(), 24);

    TWideString e(u"x");
    EXPECT_THROW(e.reserve(INT_MAX), std::bad_alloc);
    // The failed reserve must leave the old text untouched.
    EXPECT_EQ(e, u"x");
}

TEST(TWideStringStorage, IndexAndSelfOperations)
{
    TWideString s(u"ab");
    EXPECT_EQ(s[1], u'b');
    // EXPECT_THROW cannot check the message, hence the try block. Index 2 equals the length, so
    // the terminating NUL cannot be read through operator[].
    try {
        (void)s[2];
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "TWideString::operator[]");
    }
    EXPECT_THROW((void)s[-1], std::out_of_range);

    s.append(s);
    EXPECT_EQ(s, u"abab");
    s += u'!';
    EXPECT_EQ(s, u"abab!");
    TWideString g(repeat(u'g', 20).c_str());
    // The source lies inside the string itself. 20 + 10 = 30 units no longer fit inline, so the
    // text moves to the heap while the argument still points into the old storage.
    g.append(g.c_str() + 2, 10);
    EXPECT_EQ(g, repeat(u'g', 30).c_str());
    // The source is the string's own tail, 30 - 25 = 5 units, which is copied to the front of the
    // same buffer.
    g.assign(g.c_str() + 25);
    EXPECT_EQ(g, u"ggggg");
    // Making room at index 0 shifts the very text being inserted, so the source must be kept or
    // adjusted before the shift.
    g.Insert(g.c_str(), 0);
    EXPECT_EQ(g, repeat(u'g', 10).c_str());
}

TEST(TWideStringEdit, EraseInsertChar)
{
    // A negative index counts from the end, so -2 removes "e". A count of 0 removes everything
    // from the index on, and too large a count is cut at the end. An index outside the text, such
    // as 6 or -9, changes nothing.
    struct tcase {
        int index;
        int count;
        const char16_t* expected;
    } erases[] = { { 1, 2, u"adef" }, { -2, 1, u"abcdf" }, { 2, 0, u"ab" }, { 6, 1, u"abcdef" },
                   { 4, 5, u"abcd" }, { -9, 1, u"abcdef" } };
    for (const tcase& c : erases) {
        TWideString s(u"abcdef");
        EXPECT_EQ(s.erase(c.index, c.count), c.expected) << c.index << "," << c.count;
    }
    EXPECT_TRUE(TWideString().erase(0, 1).isEmpty());

    // For insertChar, -1 means behind the last character. Positions further off are moved to the
    // nearest end: -5 to the start, 9 to the end.
    struct tinsert {
        int index;
        const char16_t* expected;
    } inserts[] = { { -1, u"abcx" }, { 1, u"axbc" }, { -5, u"xabc" }, { 9, u"abcx" }, { 0, u"xabc" } };
    for (const tinsert& c : inserts) {
        TWideString s(u"abc");
        EXPECT_EQ(s.insertChar(u'x', c.index), c.expected) << c.index;
    }

    EXPECT_EQ(TWideString(u"abc").Insert(u"XY", 1, 1), u"aXbc");
    // Insert appends for a negative index, whereas insertChar puts -5 at the start. The last
    // argument limits the inserted units, and here 0 inserts nothing, unlike the count of erase.
    EXPECT_EQ(TWideString(u"abc").Insert(u"XY", -3, 1), u"abcX");
    EXPECT_EQ(TWideString(u"abc").Insert(u"XY", 7), u"abcXY");
    EXPECT_EQ(TWideString(u"abc").Insert(nullptr, 1), u"abc");
    EXPECT_EQ(TWideString(u"abc").Insert(u"XY", 1, 0), u"abc");
}

TEST(TWideStringEdit, TrimReplaceCompare)
{
    // Only spaces are trimmed. The tab stops the trimming at the end, so it and the space before
    // it stay.
    EXPECT_EQ(TWideString(u"  a b \t ").trim(), u"a b \t");
    // The replaced text is not searched again: the two pairs become "aa" and not a single "a".
    EXPECT_EQ(TWideString(u"aaaa").replaceAll(u"aa", u"a"), u"aa");
    EXPECT_EQ(TWideString(u"aXa").replaceAll(u"x", u"b"), u"aXa");

    EXPECT_EQ(TWideString(u"abc").compare(u"ABC", true), 0);
    EXPECT_NE(TWideString(u"\u00e9").compare(u"\u00c9", true), 0);
    EXPECT_LT(TWideString(u"ab").compare(u"abc"), 0);
    EXPECT_EQ(TWideString().compare(nullptr), 0);
    EXPECT_TRUE(TWideString(u"a.JPG").endsWith(u".jpg", true));
    EXPECT_FALSE(TWideString(u"a.JPG").endsWith(u".jpg"));
}

TEST(TWideStringPath, SafeNameExtensionSeparators)
{
    // Slash and backslash are dropped, while the other unsuitable characters and the space become
    // "-".
    EXPECT_EQ(TWideString(u"a/b\\c?d*e|f=g h:i").toSafeFileName(), u"abc-d-e-f-g-h-i");

    // Only a dot in the last path component starts an extension, so the dot in "dir.old" does not
    // count.
    struct tcase {
        const char16_t* path;
        const char16_t* ext;
    } exts[] = { { u"/dir.old/file.JPG", u"JPG" }, { u"/dir.old/file", u"" }, { u"name.", u"" },
                 { u"a.tar.gz", u"gz" }, { u"", u"" } };
    for (const tcase& c : exts) {
        TWideString s(c.path);
        EXPECT_EQ(s.extractFileExt(), c.ext);
    }

    EXPECT_EQ(TWideString().appendPathSeparator(), u"/");
    EXPECT_EQ(TWideString(u"a/").appendPathSeparator(), u"a/");
    // One separator is removed per call, and a backslash is not treated as one.
    EXPECT_EQ(TWideString(u"a//").removeTrailingPathSeparator(), u"a/");
    EXPECT_EQ(TWideString(u"a\\").removeTrailingPathSeparator(), u"a\\");
    // A double slash at the start is kept while later runs shrink to one. Backslashes are left
    // alone unless the backslash is given as the separator, in which case slashes are converted to
    // it.
    EXPECT_EQ(TWideString(u"//s//a\\\\b//").normalizePath(), u"//s/a\\\\b/");
    EXPECT_EQ(TWideString(u"D:/a//b/c//").normalizePath(u'\\'), u"D:\\a\\b\\c\\");
}

TEST(TWideStringNumbers, IntsDoublesSizes)
{
    EXPECT_EQ(TWideString().setInt(INT_MIN), u"-2147483648");
    EXPECT_EQ(TWideString().setInt64(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(TWideString().setDouble(2.0), u"2");
    EXPECT_EQ(TWideString().setDouble(0.125), u"0.125");
    // Four significant digits are kept, so 1234.56 is rounded to 1235. Sizes use powers of 1024:
    // 1572864 / 1048576 = 1.5.
    EXPECT_EQ(TWideString().setDouble(1234.56), u"1235");
    EXPECT_EQ(TWideString().setFileSize(1154487209165LL), u"1.05TB");
    EXPECT_EQ(TWideString().setFileSize(1572864), u"1.5MB");

    // Leading white space is skipped, reading stops at the first character that is not a digit,
    // and values out of range end at INT_MAX or INT_MIN.
    struct tcase {
        const char16_t* text;
        int value;
    } ints[] = { { u" \t\n-42x", -42 }, { u"+7", 7 }, { u"", 0 }, { u"  ", 0 }, { u"abc", 0 },
                 { u"99999999999", INT_MAX }, { u"-99999999999", INT_MIN } };
    for (const tcase& c : ints)
        EXPECT_EQ(TWideString(c.text).toInt(), c.value);
}

TEST(TWideStringConvert, AsciiOnly)
{
    EXPECT_EQ(TWideString().assignAscii("12.5"), u"12.5");
    // 40 units put the string on the heap. A byte above 0x7F makes the conversion fail as a whole,
    // so the "a" before it is not kept and the string goes back to inline storage.
    TWideString s(repeat(u'z', 40).c_str());
    EXPECT_TRUE(s.assignAscii("a\xb0").isEmpty());
    EXPECT_TRUE(s.isInline());
    EXPECT_TRUE(TWideString(u"x").assignAscii(nullptr).isEmpty());

    char16_t out[8];
    EXPECT_EQ(asciiToWide(out, "abc"), 3);
    EXPECT_EQ(TWideString(out), u"abc");
    EXPECT_EQ(asciiToWide(out, "abcdef", 2), 2);
    EXPECT_EQ(TWideString(out), u"ab");
    EXPECT_EQ(asciiToWide(out, "a\x80"), -1);
    // Without an output buffer the function only reports the length. A given count is returned as
    // it is, 9 here, although the text has only 4 characters.
    EXPECT_EQ(asciiToWide(nullptr, "abcd"), 4);
    EXPECT_EQ(asciiToWide(nullptr, "abcd", 9), 9);
}

TEST(TWideStringConvert, FromCharsetSkipsAndFails)
{
    // The string starts as "old" to show that failure empties it. A bad byte in the middle is
    // skipped and the text after it is kept, but a sequence cut off at the end gives nothing.
    struct tcase {
        int mib;
        const char* bytes;
        const char16_t* expected;
    } cases[] = {
        { 106, "\xE4\xBD\xA0", u"\u4F60" },
        { 106, "\xE4\xBD\xA0\xFF\x41", u"\u4F60A" },
        { 106, "\xE4\xBD", u"" },
        { 2025, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D" },
        { 113, "\x80", u"\u20AC" },
        { 2, "abc", u"" },
        { 5000, "abc", u"" },
        { 106, nullptr, u"" },
    };
    for (const tcase& c : cases) {
        TWideString s(u"old");
        EXPECT_EQ(s.fromCharset(c.mib, c.bytes), c.expected) << c.mib << " " << (c.bytes ? c.bytes : "null");
    }
    TWideString counted;
    EXPECT_EQ(counted.fromCharset(106, "abcdef", 3), u"abc");
    // A count of 0 means no bytes, not everything up to the NUL.
    EXPECT_TRUE(counted.fromCharset(106, "abc", 0).isEmpty());

    EXPECT_EQ(TWideString().fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"), u"\u4F60\u597D");
    EXPECT_TRUE(TWideString(u"x").fromUtf8("\xE5\xA5").isEmpty());
    EXPECT_EQ(TWideString().fromGb2312("\xC4\xE3"), u"\u4F60");
    EXPECT_TRUE(TWideString(u"x").fromGb2312("\xA2\xA1").isEmpty());  // not in GB2312
}

TEST(TWideStringConvert, ToUtf8Capacity)
{
    TWideString shortText(u"\u4F60\u597D");
    TAnsiString small = shortText.toUtf8();
    EXPECT_EQ(small, "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_TRUE(small.isInline());  // 3 x 2 + 3 = 9 fits inline

    TWideString seven(u"abcdefg");
    // Space is reserved for the worst case of three bytes per unit, not for the 7 bytes needed, so
    // even short ASCII text can leave the inline storage.
    TAnsiString fromSeven = seven.toUtf8();
    EXPECT_FALSE(fromSeven.isInline());  // 3 x 7 + 3 = 24
    EXPECT_EQ(fromSeven.capacity(), 34);
    TWideString twenty(repeat(u'a', 20).c_str());
    EXPECT_EQ(twenty.toUtf8().capacity(), 64);  // 63 made even

    EXPECT_TRUE(TWideString().toUtf8().isEmpty());
    // A lone surrogate is skipped; a pair becomes four bytes.
    EXPECT_EQ(TWideString(u"a\xD800" u"b").toUtf8(), "ab");
    EXPECT_EQ(TWideString(u"\U0001F600").toUtf8(), "\xF0\x9F\x98\x80");
}

TEST(TWideStringConvert, AnsiCodePage)
{
    // A program starts in the "C" locale, so a UTF-8 locale is chosen first for the conversions in
    // the following block.
    setlocale(LC_CTYPE, "C.UTF-8");
    {
        TWideString s;
        EXPECT_EQ(s.fromAnsi("\xE4\xBD\xA0"), u"\u4F60");
        EXPECT_EQ(s.toAnsi(), "\xE4\xBD\xA0");
        EXPECT_TRUE(s.equalsAnsi("\xE4\xBD\xA0"));
        EXPECT_EQ(TWideString(u"/data/") + "\xE4\xBD\xA0", u"/data/\u4F60");
    }
    // From here to the end of the test the same character is C4 E3 instead of E4 BD A0, so the
    // bytes that compared equal above no longer do.
    tgbkansi gbk;
    TWideString s;
    EXPECT_EQ(s.fromAnsi("\xC4\xE3"), u"\u4F60");
    EXPECT_EQ(s.toAnsi(), "\xC4\xE3");
    EXPECT_TRUE(s.equalsAnsi("\xC4\xE3"));
    EXPECT_FALSE(s.equalsAnsi("\xE4\xBD\xA0"));
    EXPECT_EQ(TWideString(u"x") + TAnsiString("\xC4\xE3"), u"x\u4F60");
    EXPECT_EQ(TWideString(u"x") + TAnsiString(), u"x");
    // Characters GBK lacks become "?" in the ANSI code page.
    EXPECT_EQ(TWideString(u"a\u0E01b").toAnsi(), "a?b");
    EXPECT_EQ(show(TWideString(u"ok")), "ok");
}

TEST(TWideStringCase, ToUpperAsciiFoldsOnlyAToZ)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        { u"", u"" },
        { u"abc.jpg", u"ABC.JPG" },
        { u"MiXeD_09-z", u"MIXED_09-Z" },
        { u"\u00e9\u00df\u4e2d\u0131", u"\u00e9\u00df\u4e2d\u0131" }, // no locale: non-ASCII stays
        { u"a long name past the inline store of twenty-three units", u"A LONG NAME PAST THE INLINE STORE OF TWENTY-THREE UNITS" },
    };
    for (const auto& c : cases) {
        TWideString text(c.first);
        // Comparing addresses shows that the string is changed in place and returned for chaining,
        // not copied.
        EXPECT_EQ(&text.toUpperAscii(), &text);
        EXPECT_EQ(show(text), show(TWideString(c.second)));
    }
}

TEST(TWideStringHashing, KeysUnorderedContainers)
{
    std::hash<TWideString> hash;
    // One text fits inline and the other lies on the heap. Equal text in separate objects must
    // hash alike, so the hash may depend only on the characters and not on where they are stored.
    const TWideString shortText(u"a.jpg"), longText(u"/a/folder/deeper/than/the/inline/store/a.jpg");
    EXPECT_EQ(hash(shortText), hash(TWideString(u"a.jpg")));
    EXPECT_EQ(hash(longText), hash(TWideString(longText.c_str())));
    EXPECT_NE(hash(shortText), hash(TWideString(u"A.jpg")));
    EXPECT_EQ(hash(TWideString()), hash(TWideString(u"")));
    std::unordered_map<TWideString, int> map;
    // 100 different numbers give 100 keys, and shortText makes 101. The last lookup uses a new
    // object and finds the entry by its text.
    for (int i = 0; i < 100; ++i)
        map[TWideString(u"/photos/").setInt(i)] = i;
    map[shortText] = -1;
    EXPECT_EQ(map.size(), 101u);
    EXPECT_EQ(map[TWideString(u"a.jpg")], -1);
}
