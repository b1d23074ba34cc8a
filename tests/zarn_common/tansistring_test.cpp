/*
 * Checks TAnsiString from the outside: where its text is stored, how its capacity grows, and what
 * its editing, comparing, path and field functions return. The storage tests rest on an inline
 * store of 23 characters and on a heap block that stays in place when the text is shortened or
 * cleared; heapString relies on this to build short texts that still own a block. Table tests run
 * one function over rows of input and expected result, and strings preset to "old" reveal content
 * that was not replaced. Several tests pass a pointer into the string's own text, because source
 * and destination may share one buffer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "text_printers.h"
#include "zarn_common/tansistring.h"

namespace {

std::string repeat(char c, int n)
{
    return std::string(static_cast<size_t>(n), c);
}

TAnsiString heapString(int length)
{
    // Thirty characters exceed the inline 23, and the second assign keeps the block even for a
    // length of 5. Constructing the short text directly would leave it inline.
    TAnsiString s(repeat('h', 30).c_str());  // leaves the inline store
    s.assign(repeat('x', length).c_str(), length);
    return s;
}

}  // namespace

TEST(TAnsiStringStorage, EmptyAndShortTextsStayInline)
{
    // Null, a zero or negative length, and null with a positive length each count as empty. The
    // loop variable is a copy of the list element, so copying an inline string is covered too.
    for (TAnsiString s : { TAnsiString(), TAnsiString(nullptr), TAnsiString(""), TAnsiString("abc", 0),
                           TAnsiString(nullptr, 5), TAnsiString("abc", -7) }) {
        EXPECT_TRUE(s.isInline());
        EXPECT_EQ(s.length(), 0);
        EXPECT_STREQ(s.c_str(), "");
    }
    TAnsiString s23(repeat('a', 23).c_str());
    EXPECT_TRUE(s23.isInline());
    EXPECT_EQ(s23.capacity(), 23);
    EXPECT_EQ(s23.length(), 23);
}

TEST(TAnsiStringStorage, GrowthCapacities)
{
    // One character too many for the inline store. The new capacity is one and a half times the
    // old, 23 + 11 = 34, since that exceeds the 24 needed.
    TAnsiString s24(repeat('a', 24).c_str());
    EXPECT_FALSE(s24.isInline());
    EXPECT_EQ(s24.capacity(), 34);

    TAnsiString s;
    s.reserve(10);
    EXPECT_TRUE(s.isInline());  // within 23: nothing happens
    s.reserve(24);
    EXPECT_EQ(s.capacity(), 34);
    s.reserve(35);
    EXPECT_EQ(s.capacity(), 52);  // one and a half times 34 = 51, made even
    // One and a half times 52 is 78, less than requested, so the request decides. The next step,
    // 101, gets 150 from 100 + 50.
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 100);
    s.reserve(101);
    EXPECT_EQ(s.capacity(), 150);
    // A negative request is ignored.
    s.reserve(-4);
    EXPECT_EQ(s.capacity(), 150);

    // Growth keeps the text; growing never returns to the inline store.
    TAnsiString t("keep me");
    // The second argument asks for the text to be kept while the store changes.
    t.reserve(200, true);
    EXPECT_STREQ(t.c_str(), "keep me");
    t.assign("x");
    EXPECT_FALSE(t.isInline());
    t.clear();
    EXPECT_FALSE(t.isInline());
}

TEST(TAnsiStringStorage, CopyCapacities)
{
    // A copy sizes its block by the text, not by the source's capacity: the length made even, but
    // at least 32, so 41 gives 42 and 5 gives 32. A source on the heap gives a copy on the heap,
    // even where the text would fit inline.
    struct tcase {
        int length;
        int capacity;
    } cases[] = { { 5, 32 }, { 31, 32 }, { 40, 40 }, { 41, 42 } };
    for (const tcase& c : cases) {
        TAnsiString source = heapString(c.length);
        ASSERT_FALSE(source.isInline());
        TAnsiString copy(source);
        EXPECT_FALSE(copy.isInline()) << c.length;
        EXPECT_EQ(copy.capacity(), c.capacity) << c.length;
        EXPECT_EQ(copy, source);
    }
    TAnsiString inlineSource("short");
    TAnsiString inlineCopy(inlineSource);
    EXPECT_TRUE(inlineCopy.isInline());
    EXPECT_EQ(inlineCopy, "short");
}

TEST(TAnsiStringStorage, MoveLeavesSourceEmptyAndInline)
{
    TAnsiString big = heapString(50);
    // The address is kept to prove that the move hands over the block itself instead of copying
    // the characters.
    const char* block = big.c_str();
    TAnsiString taken(std::move(big));
    EXPECT_EQ(taken.c_str(), block);
    EXPECT_TRUE(big.isInline());
    EXPECT_EQ(big.length(), 0);
    big += "still usable";
    EXPECT_EQ(big, "still usable");

    TAnsiString small("tiny");
    TAnsiString target = heapString(60);
    // The target owns a block while the source is inline, so the target has to let go of its block
    // and end up inline.
    target = std::move(small);
    EXPECT_EQ(target, "tiny");
    EXPECT_TRUE(target.isInline());
    EXPECT_TRUE(small.isEmpty());

    // The reference makes this a self-move without naming one variable on both sides, which
    // compilers warn about. The text must survive it.
    TAnsiString& self = target;
    target = std::move(self);
    EXPECT_EQ(target, "tiny");
}

TEST(TAnsiStringStorage, AssignmentRules)
{
    TAnsiString target = heapString(40);
    const TAnsiString empty;
    target = empty;
    EXPECT_TRUE(target.isEmpty());
    EXPECT_FALSE(target.isInline());  // emptying keeps the block

    TAnsiString s("hello world");
    // The source starts inside the destination. Of the 100 characters asked for, 5 remain after
    // offset 6.
    s.assign(s.c_str() + 6, 100);  // from inside: cut to what remains
    EXPECT_EQ(s, "world");
    s.assign(s.c_str(), s.length());
    EXPECT_EQ(s, "world");
    s.assign("abc\0def", 7);  // exactly n bytes are taken
    EXPECT_EQ(s.length(), 7);
    // With an explicit length a NUL inside the text is kept, as in the 7 bytes above, but a text
    // that begins with NUL counts as empty.
    s.assign("\0abc", 4);
    EXPECT_TRUE(s.isEmpty());

    TAnsiString big(repeat('q', 100).c_str());
    // The same overlap in a heap block: the last 10 of 100 characters move to the front of the
    // buffer they are read from.
    big.assign(big.c_str() + 90);
    EXPECT_EQ(big, repeat('q', 10).c_str());
}

TEST(TAnsiStringStorage, ReserveRefusesUnrepresentableSizes)
{
    TAnsiString s("abc");
    // INT_MAX characters plus a terminator do not fit an int, so the request is refused, and the
    // text must be unchanged afterwards.
    EXPECT_THROW(s.reserve(INT_MAX), std::bad_alloc);
    EXPECT_EQ(s, "abc");
    TAnsiString big = heapString(40);
    EXPECT_THROW(big.reserve(INT_MAX, true), std::bad_alloc);
    EXPECT_EQ(big.length(), 40);
}

TEST(TAnsiStringAccess, IndexOutsideThrows)
{
    TAnsiString s("ab");
    EXPECT_EQ(s[1], 'b');
    s[0] = 'x';
    EXPECT_EQ(s, "xb");
    // Index 2 equals the length. Unlike std::string, the terminator cannot be reached through the
    // operator.
    for (int index : { -1, 2, 100 }) {
        try {
            (void)s[index];
            ADD_FAILURE() << index;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "TAnsiString::operator[]");
        }
    }
    const TAnsiString empty;
    EXPECT_THROW((void)empty[0], std::out_of_range);
}

TEST(TAnsiStringEdit, AppendAndInsert)
{
    TAnsiString s("ab");
    // Source and destination are one object, so the length has to be fixed before writing;
    // otherwise the end would move away while copying.
    s.append(s);
    EXPECT_EQ(s, "abab");
    s += s;
    EXPECT_EQ(s, "abababab");

    TAnsiString t("x");
    // A positive count takes at most that many characters ("hel"), null adds nothing, and -1 takes
    // the whole text.
    t.append("hello", 3).append(nullptr).append("yz", -1);
    EXPECT_EQ(t, "xhelyz");
    t.append("ab", 10);  // min(n, strlen)
    EXPECT_EQ(t, "xhelyzab");

    // Appending a piece of the own text while the store grows.
    TAnsiString g(repeat('g', 20).c_str());
    // 20 + 10 = 30 passes the inline 23, so the piece must be read before the old store is given
    // up or overwritten.
    g.append(g.c_str() + 5, 10);
    EXPECT_EQ(g, repeat('g', 30).c_str());

    // The two ways of appending differ on an embedded NUL: append stops there and gives "xa", +=
    // copies 3 characters and gives length 4.
    TAnsiString withNul("a\0b", 3);
    TAnsiString viaAppend("x");
    viaAppend.append(withNul);  // up to the first NUL
    EXPECT_EQ(viaAppend, "xa");
    TAnsiString viaPlus("x");
    viaPlus += withNul;  // the whole length
    EXPECT_EQ(viaPlus.length(), 4);

    EXPECT_EQ(TAnsiString("a") + TAnsiString("b"), "ab");
    EXPECT_EQ(TAnsiString("a") + "c", "ac");

    TAnsiString i("world");
    i.Insert("hello ");
    EXPECT_EQ(i, "hello world");
    i.Insert(nullptr).Insert("");
    EXPECT_EQ(i, "hello world");
    TAnsiString e;
    e.Insert("z");
    EXPECT_EQ(e, "z");
    TAnsiString longer(repeat('l', 22).c_str());
    // The two inserted characters come from the string itself while 22 + 2 = 24 forces a new store
    // and the old text shifts right.
    longer.Insert(longer.c_str() + 20);
    EXPECT_EQ(longer, repeat('l', 24).c_str());

    TAnsiString r("abc");
    r.removeFirstChar();
    EXPECT_EQ(r, "bc");
    TAnsiString one("a");
    // The second removal meets an empty string and must leave it so.
    one.removeFirstChar().removeFirstChar();
    EXPECT_TRUE(one.isEmpty());
}

TEST(TAnsiStringCompare, CompareStartsEnds)
{
    EXPECT_LT(TAnsiString("ab").compare("abc"), 0);
    EXPECT_EQ(TAnsiString("").compare(nullptr), 0);
    EXPECT_EQ(TAnsiString("abc").compare("ABC", true), 0);
    EXPECT_NE(TAnsiString("abc").compare("ABC"), 0);
    // As a signed char 0xE4 would be negative and sort before "a".
    EXPECT_GT(TAnsiString("\xe4").compare("a"), 0);  // unsigned bytes

    TAnsiString s("Photo.JPG");
    EXPECT_TRUE(s.startsWith(nullptr));
    EXPECT_TRUE(s.endsWith(""));
    EXPECT_TRUE(s.startsWith("photo", true));
    EXPECT_FALSE(s.startsWith("photo"));
    EXPECT_TRUE(s.endsWith(".jpg", true));
    EXPECT_FALSE(s.endsWith(".jpg"));
    // The tail would start at 9 - 20, a negative offset, so a text longer than the string has to
    // be refused first.
    EXPECT_FALSE(s.endsWith("a longer text than s"));
}

TEST(TAnsiStringCompare, HashCodeVectors)
{
    // Exact values are pinned so that a changed hash function is noticed. The last text has bytes
    // above 0x7F, where signed and unsigned char can give different results.
    EXPECT_EQ(TAnsiString("").hashCode(), 0u);
    EXPECT_EQ(TAnsiString("abc").hashCode(), 3535673738u);
    EXPECT_EQ(TAnsiString("hello world").hashCode(), 2794219650u);
    EXPECT_EQ(TAnsiString("\xE4\xBD\xA0\xE5\xA5\xBD").hashCode(), 3207484301u);
}

TEST(TAnsiStringEdit, TrimSubstrReplace)
{
    EXPECT_EQ(TAnsiString("  a b  ").trim(), "a b");
    // The argument is a set of characters, not a prefix or suffix. An empty set acts like the
    // default and removes blanks.
    EXPECT_EQ(TAnsiString("xyaxy").trim("xy"), "a");
    EXPECT_EQ(TAnsiString("--a--").trim("-"), "a");
    EXPECT_EQ(TAnsiString("    ").trim(""), "");

    TAnsiString h("hello");
    // A negative start counts as 0, a negative count means the rest, and a count that is too large
    // is cut at the end.
    EXPECT_EQ(h.substr(-3, 2), "he");
    EXPECT_EQ(h.substr(3, -1), "lo");
    EXPECT_EQ(h.substr(5), "");
    EXPECT_EQ(h.substr(1, 0), "");
    EXPECT_EQ(h.substr(2, 100), "llo");

    // The search goes on behind each replacement and does not look at it again: "aaaa" gives "aa",
    // not "a", and "b" to "bb" below comes to an end.
    EXPECT_EQ(TAnsiString("aaaa").replaceAll("aa", "a"), "aa");
    EXPECT_EQ(TAnsiString("aXa").replaceAll("A", "b", true), "bXb");
    EXPECT_EQ(TAnsiString("aXa").replaceAll("A", "b"), "aXa");
    EXPECT_EQ(TAnsiString("a.b.c").replaceAll(".", nullptr), "abc");
    EXPECT_EQ(TAnsiString("abc").replaceAll("", "x"), "abc");
    EXPECT_EQ(TAnsiString("abab").replaceAll("b", "bb"), "abbabb");
}

TEST(TAnsiStringEdit, Parentheses)
{
    EXPECT_EQ(TAnsiString("((a))").trimParentheses(), "a");
    EXPECT_EQ(TAnsiString("()").trimParentheses(), "");
    // Outer parentheses are removed by looking at the first and last character, without checking
    // that they belong together.
    EXPECT_EQ(TAnsiString("(a)(b)").trimParentheses(), "a)(b");
    EXPECT_EQ(TAnsiString("(a").trimParentheses(), "(a");

    struct tcase {
        const char* text;
        const char* expected;
    } cases[] = { { "f(x, y) + g(z)", "x, y" }, { "()", "" }, { "(abc", "" }, { "abc)", "" },
                  { "", "" }, { nullptr, "" } };
    for (const tcase& c : cases) {
        // Old content shows that a text without a complete pair clears the string instead of
        // leaving it.
        TAnsiString s("old");
        EXPECT_EQ(s.assignParenthesized(c.text), c.expected) << (c.text ? c.text : "null");
    }
    TAnsiString self("call(arg)");
    EXPECT_EQ(self.assignParenthesized(self.c_str()), "arg");
}

TEST(TAnsiStringPath, NormalizePath)
{
    // With separator 0, runs of "/" shrink to one and a backslash is an ordinary character; with
    // '\\' both kinds become backslashes. Two leading separators are kept as a network prefix, so
    // "///a" becomes "//a".
    struct tcase {
        const char* path;
        char separator;
        const char* expected;
    } cases[] = {
        { "D:/a//b/c//", 0, "D:/a/b/c/" },
        { "D:/a//b\\c//", '\\', "D:\\a\\b\\c\\" },
        { "//server//share///x", 0, "//server/share/x" },
        { "\\/server//x", '\\', "\\/server\\x" },  // network prefix kept as it is
        { "///a", 0, "//a" },
        { "/a", 0, "/a" },
        { "a\\b", 0, "a\\b" },  // a name character on Linux
        { "", 0, "" },
        { "////", 0, "//" },
    };
    for (const tcase& c : cases) {
        TAnsiString s(c.path);
        EXPECT_EQ(s.normalizePath(c.separator), c.expected) << c.path;
    }
}

TEST(TAnsiStringPath, SeparatorsAndFolder)
{
    EXPECT_EQ(TAnsiString().appendPathSeparator(), "/");
    EXPECT_EQ(TAnsiString("a").appendPathSeparator(), "a/");
    EXPECT_EQ(TAnsiString("a/").appendPathSeparator(), "a/");
    EXPECT_EQ(TAnsiString("a\\").appendPathSeparator(), "a\\/");

    EXPECT_EQ(strExtractFileDir("/logs/app/log.txt"), "/logs/app/");
    EXPECT_EQ(strExtractFileDir("log.txt"), "");
    EXPECT_EQ(strExtractFileDir(nullptr), "");
    // No "/" occurs here, so the result is empty, as for a bare file name.
    EXPECT_EQ(strExtractFileDir("D:\\logs\\log.txt"), "");
    std::string deep = "/" + repeat('d', 300) + "/" + repeat('e', 300) + "/f.txt";
    TAnsiString dir = strExtractFileDir(deep.c_str());
    // The slash stays in the result: 1 + 300 + 1 + 300 + 1 = 603.
    EXPECT_EQ(dir.length(), 603);  // no 255-byte limit
}

TEST(TAnsiStringField, WholeSeparator)
{
    // Fields count from 0 and a negative n means the first. nextPos is the offset behind the
    // separator that ended the field, or -1 when nothing follows: "b" in "a;b;c" ends at offset 3,
    // so 4. Flag 1 ignores case, 2 takes the separators as one string, 4 skips empty fields, and 8
    // returns the whole text when it has no separator. Quotes name an opening and closing
    // character between which separators do not count.
    struct tcase {
        const char* text;
        const char* separators;
        int n;
        int flags;
        const char* quotes;
        const char* expected;
        int nextPos;
    } cases[] = {
        { "a;b;c", ";", 1, 0, nullptr, "b", 4 },
        { "a;b;c", ";", 2, 0, nullptr, "c", -1 },
        { "a;b;c", ";", 3, 0, nullptr, "", -1 },
        { "a;b;c", ";", -2, 0, nullptr, "a", 2 },
        { "abc", ";", 0, 0, nullptr, "", -1 },
        { "abc", ";", 0, 8, nullptr, "abc", -1 },
        { "a;;b", ";", 1, 0, nullptr, "", 3 },
        { "a;;b", ";", 1, 4, nullptr, "b", -1 },
        { "a;", ";", 1, 0, nullptr, "", -1 },
        { "a;", ";", 0, 0, nullptr, "a", -1 },
        { "(a;b);c", ";", 0, 0, "()", "(a;b)", 6 },
        { "(a;b);c", ";", 1, 0, "()", "c", -1 },
        { "a::b::c", "::", 1, 10, nullptr, "b", 6 },
        { "aXXbxxc", "xx", 2, 3, nullptr, "c", -1 },
        { "k=v", "=", 1, 0, nullptr, "v", -1 },
        { "", ";", 0, 8, nullptr, "", -1 },
        { "abc", "", 0, 8, nullptr, "abc", -1 },
        { "abc", nullptr, 0, 0, nullptr, "", -1 },
    };
    for (const tcase& c : cases) {
        TAnsiString s("old");
        // 99 is not an expected value in the table, so a position that was never written is
        // noticed.
        int next = 99;
        s.extractField(c.text, c.separators, c.n, c.flags, &next, c.quotes);
        EXPECT_EQ(s, c.expected) << c.text << " n=" << c.n;
        EXPECT_EQ(next, c.nextPos) << c.text << " n=" << c.n;
    }
}

TEST(TAnsiStringField, CharacterSet)
{
    // Without flag 2 each character separates by itself, so "a;,b" has an empty field between the
    // two. "p(a,b)" is returned whole with flags 0 although its comma is inside the quotes, while
    // "abc", without a separator, gives nothing.
    struct tcase {
        const char* text;
        const char* separators;
        int n;
        int flags;
        const char* quotes;
        const char* expected;
        int nextPos;
    } cases[] = {
        { "a;b,c", ";,", 1, 0, nullptr, "b", 4 },
        { "a;b,c", ";,", 2, 0, nullptr, "c", -1 },
        { "a;,b", ";,", 1, 0, nullptr, "", 3 },
        { "a;,b", ";,", 1, 4, nullptr, "b", -1 },
        { "abc", ";,", 0, 0, nullptr, "", -1 },
        { "abc", ";,", 0, 8, nullptr, "abc", -1 },
        { "p(a,b)", ",;", 0, 0, "()", "p(a,b)", -1 },
        { "p(a,b)", ",;", 1, 0, "()", "", -1 },
        { "(a,b),c", ",;", 0, 0, "()", "(a,b)", 6 },
        { "aXbxc", "xy", 2, 1, nullptr, "c", -1 },
        { "aXbxc", "xy", 1, 0, nullptr, "c", -1 },
    };
    for (const tcase& c : cases) {
        TAnsiString s("old");
        int next = 99;
        s.extractField(c.text, c.separators, c.n, c.flags, &next, c.quotes);
        EXPECT_EQ(s, c.expected) << c.text << " n=" << c.n;
        EXPECT_EQ(next, c.nextPos) << c.text << " n=" << c.n;
    }
}

TEST(TAnsiStringField, TextInsideOwnStorage)
{
    TAnsiString s("first;second;third");
    // The text lies in the string being assigned, so the field has to be taken before its
    // characters are overwritten.
    s.extractField(s.c_str(), ";", 1);
    EXPECT_EQ(s, "second");
}
