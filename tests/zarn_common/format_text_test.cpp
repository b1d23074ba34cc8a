/*
 * Checks what the string classes make of printf-style formats and how formatting treats their
 * storage. The same object is formatted repeatedly, so each result must replace the text before
 * it. The riskiest case is a format or argument that points into the string being written, tried
 * with short and long texts. The last test covers turning a byte buffer into a string.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "text_printers.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/twidestring.h"

namespace {

// Declared apart from its definition because GCC does not accept such an attribute after the
// parameter list of a definition.
TAnsiString& formatThrough(TAnsiString& s, const char* fmt, ...) ZARN_PRINTF_FORMAT(2, 3);

TAnsiString& formatThrough(TAnsiString& s, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    s.formatV(fmt, args);
    va_end(args);
    return s;
}

}  // namespace

TEST(TAnsiStringFormat, Texts)
{
    TAnsiString s;
    EXPECT_EQ(s.format("%5.2f|%-6d|%06.1f", 3.14159, 42, -2.5), " 3.14|42    |-002.5");
    EXPECT_EQ(formatThrough(s, "%s=%d", "k", 7), "k=7");
    EXPECT_EQ(s.format("a%cb", 0), "a");  // a NUL character ends the text
    // %q doubles quotes; %Q also adds the outer ones and writes NULL for a null pointer.
    EXPECT_EQ(s.formatSql("%q|%Q|%Q", "it's", "it's", static_cast<const char*>(nullptr)), "it''s|'it''s'|NULL");
    // An unknown conversion empties the whole result.
    EXPECT_EQ(s.formatSql("%k and more"), "");
}

TEST(TAnsiStringFormat, StoreAfterFormatting)
{
    TAnsiString s;
    EXPECT_TRUE(s.format("%s", "short").isInline());
    s.format("%s", std::string(30, 'x').c_str());
    EXPECT_EQ(s.capacity(), 34);
    std::string longText(2000, 'y');
    EXPECT_EQ(s.format("<%s>", longText.c_str()), ("<" + longText + ">").c_str());
    int capacity = s.capacity();
    s.format("%d", 1);
    EXPECT_EQ(s, "1");
    EXPECT_EQ(s.capacity(), capacity);  // a short text keeps the block
}

TEST(TAnsiStringFormat, FormatAndArgumentsFromOwnStorage)
{
    TAnsiString s("%d-%d");
    EXPECT_EQ(s.formatSql(s.c_str(), 1, 2), "1-2");

    TAnsiString t("hello");
    // The result must be complete before the old text is overwritten, since both arguments still
    // point at it.
    EXPECT_EQ(t.format("%s world %s", t.c_str(), t.c_str()), "hello world hello");
    std::string part(30, 'p');
    TAnsiString u(part.c_str());
    EXPECT_EQ(u.format("%s|%s|%s", u.c_str(), u.c_str(), u.c_str()), (part + "|" + part + "|" + part).c_str());
    std::string big(1000, 'b');
    TAnsiString v(big.c_str());
    EXPECT_EQ(v.format("%s%s", v.c_str(), v.c_str()), (big + big).c_str());
}

TEST(TWideStringFormat, TextsAndOwnStorage)
{
    TWideString s;
    EXPECT_EQ(s.format(u"%d-%s", 42, u"x"), u"42-x");
    TWideString t(u"abc");
    EXPECT_EQ(t.format(u"%s/%s", t.c_str(), t.c_str()), u"abc/abc");
    std::u16string big(700, u'w');
    TWideString v(big.c_str());
    EXPECT_EQ(v.format(u"%s%s", v.c_str(), v.c_str()), (big + big).c_str());
    TWideString f(u"%d+%d");
    EXPECT_EQ(f.format(f.c_str(), 1, 2), u"1+2");
}

TEST(DataBufferText, ToAnsiString)
{
    tdatabuffer buffer;
    EXPECT_TRUE(buffer.toAnsiString().isEmpty());
    ASSERT_TRUE(buffer.assign("abc\0def", 7));
    TAnsiString all = buffer.toAnsiString();
    EXPECT_EQ(all.length(), 7);  // exactly the length bytes
    EXPECT_EQ(memcmp(all.c_str(), "abc\0def", 7), 0);
    // A NUL in first place gives an empty string, despite four bytes.
    ASSERT_TRUE(buffer.assign("\0abc", 4));
    EXPECT_TRUE(buffer.toAnsiString().isEmpty());
}
