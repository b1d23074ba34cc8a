// Conversions are checked against Python's codecs as the oracle for the GBK,
// GB2312 and UTF-8 tables and for skipping invalid input.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/testprocess.h"
#include "text_printers.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace {

using testsupport::fromHex;
using testsupport::toHex;

// Runs a Python script with the space-separated arguments and returns what it printed.
std::string runPython(const std::string& script, const std::string& args = "")
{
    // Arguments after the script reach Python as sys.argv[1] onwards. They are split at white
    // space, so none may contain a blank; codec names and hex text do not.
    std::vector<std::string> argv { "python3", "-c", script };
    std::istringstream words(args);
    for (std::string word; words >> word;)
        argv.push_back(word);
    testsupport::tchildio io;
    std::string output;
    io.output = &output;
    io.showErrors = true;
    // EXPECT is used because ASSERT cannot return from a function with a result. Callers then
    // check the number of printed lines.
    EXPECT_EQ(testsupport::runChild(argv, io), 0) << script;
    return output;
}

// An empty line stays an empty string and the final newline adds none, so the count equals the
// number of print calls.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// Reads pairs as little-endian units, so "604f" gives 0x4F60, matching the utf-16-le output of the
// scripts.
std::u16string utf16FromHex(const std::string& hex)
{
    std::string bytes = fromHex(hex);
    std::u16string units;
    // The casts stop sign extension: a signed 0xA0 would otherwise set the upper byte to 0xFF.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

std::u16string decode(const char* charset, const std::string& bytes)
{
    // One byte gives at most one unit; the extra two leave room for a terminator and keep the
    // buffer non-empty for empty input. A failed conversion returns 0 and so looks like an empty
    // text.
    std::vector<char16_t> out(bytes.size() + 2);
    int n = AnyToUnicode(charset, out.data(), static_cast<int>(out.size()), bytes.data(),
                         static_cast<int>(bytes.size()));
    return std::u16string(out.data(), static_cast<size_t>(n));
}

// Returns the bytes, or "-" for a failed conversion.
std::string encode(const char* charset, const std::u16string& text)
{
    // Four bytes per unit and 8 spare keep lack of room from being the reason for a failure. Empty
    // text also returns 0 and so gives "-".
    std::vector<char> out(text.size() * 4 + 8);
    int n = StrUnicodeToAny(charset, out.data(), static_cast<long>(out.size()), text.c_str());
    return n == 0 ? std::string("-") : std::string(out.data(), static_cast<size_t>(n));
}

// Small deterministic generator for mixed byte strings.
struct tlcg {
    // The fixed seed gives the same inputs in each run, so a failing case can be repeated.
    uint32_t state { 12345 };
    uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, and callers take the result
        // modulo a small number, so the upper half is returned.
        return state >> 16;
    }
};

// Switches the process-wide ANSI charset to GBK for one scope. The destructor lifts the setting
// even when a failed ASSERT leaves the test early.
struct tgbkansi {
    tgbkansi() { setAnsiCharsetForTesting("GBK"); }
    ~tgbkansi() { setAnsiCharsetForTesting(nullptr); }
};

}  // namespace

TEST(Charset, NamesFromMib)
{
    // The ANSI charset can depend on the locale, and number 1 stands for that charset, so the
    // locale is fixed first.
    setlocale(LC_CTYPE, "C.UTF-8");
    // Unknown numbers must give null instead of a nearby name: 107 and 2260 directly follow known
    // ones.
    struct tcase {
        int mib;
        const char* name;
    } cases[] = { { 106, "UTF-8" }, { 2025, "GB2312" }, { 113, "GBK" }, { 2259, "TIS_620" }, { 3, "ASCII" },
                  { 2011, "IBM437" }, { 0, nullptr }, { 2, nullptr }, { 107, nullptr }, { 2260, nullptr },
                  { -5, nullptr } };
    for (const tcase& c : cases) {
        const char* name = charsetNameFromMib(c.mib);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.mib;
        else
            EXPECT_EQ(name, nullptr) << c.mib;
    }
    EXPECT_STREQ(charsetNameFromMib(1), "UTF-8");
    {
        // Number 1 has to follow the current setting instead of a name remembered from the call
        // above; after the block it is UTF-8 again.
        tgbkansi gbk;
        EXPECT_STREQ(charsetNameFromMib(1), "GBK");
        EXPECT_STREQ(ansiCharsetName(), "GBK");
    }
    EXPECT_STREQ(ansiCharsetName(), "UTF-8");
}

TEST(Charset, UnderscoreNamesReachGlibc)
{
    // ISO_8859_15, Windows_1252 and TIS_620 are known to glibc with hyphens.
    struct tcase {
        int mib;
        const char* utf8;
        const char* expected;
    } cases[] = { { 111, "\xE2\x82\xAC", "\xA4" }, { 2252, "\xE2\x82\xAC", "\x80" }, { 2259, "\xE0\xB8\x81", "\xA1" },
                  { 1014, "A", "A\0" } };
    for (const tcase& c : cases) {
        char out[8];
        int n = AnyToAny(charsetNameFromMib(c.mib), out, sizeof(out), c.utf8);
        // The expected bytes for 1014 contain a NUL, where strlen would stop at 1 instead of 2.
        int expectedLength = c.mib == 1014 ? 2 : static_cast<int>(strlen(c.expected));
        ASSERT_EQ(n, expectedLength) << c.mib;
        EXPECT_EQ(memcmp(out, c.expected, static_cast<size_t>(n)), 0) << c.mib;
    }
}

TEST(Charset, ConverterResultsAndZeroFill)
{
    char16_t units[8];
    // 0xFF is invalid but stands mid-text, so it is dropped and two characters remain. Length -1
    // means up to the NUL.
    EXPECT_EQ(AnyToUnicode("UTF-8", units, 8, "\xE4\xBD\xA0\xFF\x41", -1), 2);
    EXPECT_EQ(units[0], 0x4F60);
    EXPECT_EQ(units[1], u'A');
    EXPECT_EQ(units[2], 0);
    EXPECT_EQ(AnyToUnicode("UTF-8", units, 8, "\xE4\xBD", -1), 0);
    // A leftover value proves that even an empty conversion clears the output.
    units[0] = u'x';
    EXPECT_EQ(AnyToUnicode("UTF-8", units, 8, "abc", 0), 0);
    EXPECT_EQ(units[0], 0);
    EXPECT_EQ(AnyToUnicode("UTF-8", units, 8, nullptr, 3), 0);
    // Four units do not fit into two, and the result is failure, not a shortened text.
    EXPECT_EQ(AnyToUnicode("UTF-8", units, 2, "abcd", -1), 0);  // output room runs out
    EXPECT_EQ(AnyToUnicode("NO-SUCH-CHARSET", units, 8, "abc", -1), 0);

    char out[6];
    // Filling with 'z' shows that the rest of the buffer is zeroed, not just one terminator
    // written.
    memset(out, 'z', sizeof(out));
    EXPECT_EQ(StrUnicodeToAny("GBK", out, sizeof(out), u"\u4F60"), 2);
    EXPECT_EQ(std::string(out, 6), std::string("\xC4\xE3\0\0\0\0", 6));
    memset(out, 'z', sizeof(out));
    // "a" converts before the Thai letter fails, yet no part of it may remain in the output.
    EXPECT_EQ(StrUnicodeToAny("GBK", out, sizeof(out), u"a\u0E01"), 0);
    EXPECT_EQ(std::string(out, 6), std::string(6, '\0'));
    EXPECT_EQ(StrUnicodeToAny("GBK", out, sizeof(out), u""), 0);
    EXPECT_EQ(StrUnicodeToAny("GBK", out, sizeof(out), nullptr), 0);
    EXPECT_EQ(StrUnicodeToAny("NO-SUCH-CHARSET", out, sizeof(out), u"a"), 0);
    EXPECT_EQ(StrUnicodeToAny("GBK", out, 2, u"abc"), 0);

    EXPECT_EQ(AnyToAny("GBK", out, sizeof(out), "\xE4\xBD\xA0"), 2);
    EXPECT_EQ(std::string(out, 3), std::string("\xC4\xE3\0", 3));
    EXPECT_EQ(AnyToAny("GB2312", out, sizeof(out), "a\xE2\x82\xAC"), 0);  // the euro sign is not in GB2312
    // The literal is split because "b" would otherwise be read as another hex digit. An invalid
    // source byte is skipped, whereas a character the target lacks makes the whole call fail, as
    // with the euro sign above.
    EXPECT_EQ(AnyToAny("GBK", out, sizeof(out), "a\xFF" "b"), 2);
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_EQ(AnyToAny("GBK", out, sizeof(out), "a\xE4\xBD"), 0);
}

TEST(Charset, SequencesCutOffAtTheEndFail)
{
    // The complete characters before the cut are not returned either: "ab" is lost along with the
    // broken sequence, so a caller never takes a truncated text for a whole one.
    struct tcase {
        const char* charset;
        std::string bytes;
    } cases[] = { { "UTF-8", "ab\xE4\xBD" }, { "UTF-8", "\xF0\x9F\x98" }, { "GBK", "ab\xC4" }, { "GB2312", "\xC4\xE3\xBA" } };
    for (const tcase& c : cases)
        EXPECT_EQ(decode(c.charset, c.bytes), u"") << c.charset << " " << toHex(c.bytes);
    // A high surrogate at the end of UTF-16 text is cut off too.
    EXPECT_EQ(encode("UTF-8", u"ab\xD83D"), "-");
    // The same bytes mid-text are invalid and skipped.
    EXPECT_EQ(decode("UTF-8", "\xE4\xBDz"), u"z");
    // A blank cannot be the second byte in GBK, so just the lead byte is dropped and the blank
    // stays.
    EXPECT_EQ(decode("GBK", "\xC4 z"), u" z");
    EXPECT_EQ(encode("UTF-8", u"a\xD83Dz"), "az");
}

TEST(Charset, DecodeTablesMatchPython)
{
    // Every two-byte code of each table, decoded by Python; the valid ones are
    // converted in one call and must give Python's text exactly.
    const std::string script =
        "import sys\n"
        "cs, leads, trails = sys.argv[1], range(int(sys.argv[2], 16), int(sys.argv[3], 16)), "
        "[t for t in range(int(sys.argv[4], 16), 0xff) if t != 0x7f]\n"
        "good = bytearray()\n"
        "for l in leads:\n"
        "    for t in trails:\n"
        "        b = bytes([l, t])\n"
        "        try:\n"
        "            b.decode(cs)\n"
        "            good += b\n"
        "        except UnicodeDecodeError:\n"
        "            pass\n"
        "print(good.hex())\n"
        "print(good.decode(cs).encode(\"utf-16-le\").hex())\n";
    // The arguments are the codec, the first lead byte, the end of the lead range (exclusive) and
    // the first trail byte. The minimum guards against a script that finds few codes and so makes
    // the comparison pass without testing much.
    struct tcase {
        const char* charset;
        const char* args;
        size_t minimumCodes;
    } cases[] = { { "GBK", "gbk 81 ff 40", 21000 }, { "GB2312", "gb2312 a1 f8 a1", 7400 } };
    for (const tcase& c : cases) {
        std::vector<std::string> out = lines(runPython(script, c.args));
        ASSERT_EQ(out.size(), 2u) << c.charset;
        std::string bytes = fromHex(out[0]);
        EXPECT_GE(bytes.size() / 2, c.minimumCodes) << c.charset;
        std::u16string expected = utf16FromHex(out[1]);
        std::u16string actual = decode(c.charset, bytes);
        // Sizes come first, since one dropped or doubled character would shift the rest. The texts
        // are compared inside EXPECT_TRUE so that a mismatch does not print thousands of
        // characters.
        ASSERT_EQ(actual.size(), expected.size()) << c.charset;
        EXPECT_TRUE(actual == expected) << c.charset;
    }
}

TEST(Charset, EncodeTablesMatchPython)
{
    // Every BMP character outside the surrogates, encoded strictly by Python:
    // the representable ones in one call, the others one by one (each fails).
    const std::string script =
        "import sys\n"
        "cs = sys.argv[1]\n"
        "ok, okbytes, bad = [], bytearray(), []\n"
        "for cp in list(range(0x20, 0xd800)) + list(range(0xe000, 0x10000)):\n"
        "    ch = chr(cp)\n"
        "    try:\n"
        "        okbytes += ch.encode(cs)\n"
        "        ok.append(cp)\n"
        "    except UnicodeEncodeError:\n"
        "        bad.append(cp)\n"
        "print(\"\".join(chr(c) for c in ok).encode(\"utf-16-le\").hex())\n"
        "print(okbytes.hex())\n"
        "print(\" \".join(\"%x\" % c for c in bad))\n";
    for (const char* charset : { "GBK", "GB2312" }) {
        std::vector<std::string> out = lines(runPython(script, charset));
        ASSERT_EQ(out.size(), 3u) << charset;
        std::u16string representable = utf16FromHex(out[0]);
        // One failing character would turn the whole result into "-", so this also proves that
        // each is accepted.
        EXPECT_EQ(toHex(encode(charset, representable)), out[1]) << charset;

        std::istringstream bad(out[2]);
        std::string hex;
        // Failures are counted, not reported singly, as thousands of characters are tried.
        int failures = 0;
        int checked = 0;
        while (bad >> hex) {
            char16_t unit = static_cast<char16_t>(std::stoi(hex, nullptr, 16));
            // glibc's GBK keeps the euro sign at 0x80 (code page 936); Python's does not.
            if (!strcmp(charset, "GBK") && unit == 0x20AC)
                continue;
            ++checked;
            // The "a" tells failure from silent dropping: a converter that skipped the character
            // would return "a", while without the prefix both cases would yield no bytes and look
            // alike.
            std::u16string text = u"a";
            text += unit;
            if (encode(charset, text) != "-")
                ++failures;
        }
        // Without this an empty list from Python would pass as zero failures.
        EXPECT_GT(checked, 1000) << charset;
        EXPECT_EQ(failures, 0) << charset;
    }
}

TEST(Charset, InvalidBytesAreSkippedAsPythonIgnores)
{
    // Mixed texts of valid characters and bytes invalid in the charset; Python's
    // "ignore" handler is the oracle. The last character is always complete.
    struct tcase {
        // Pieces may join into new characters: "\xE4\xBD" followed by "\x80" is the valid U+4F40.
        // This is why the expected text comes from Python and is not put together from the pieces.
        const char* charset;
        const char* pythonName;
        std::vector<std::string> pieces;
    } cases[] = {
        { "UTF-8", "utf-8",
          { "a", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xFF", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xBD",
            "\xF8", "\xBF" } },
        { "GBK", "gbk", { "a", "\xC4\xE3", "\xBA\xC3", "\x81\x40", "\xFF", "7" } },
        { "GB2312", "gb2312", { "a", "\xC4\xE3", "\xBA\xC3", "\xA1\xA1", "\xFF", "\x80", "7" } },
    };
    const std::string script =
        "import sys\n"
        "for h in sys.argv[2:]:\n"
        "    print(bytes.fromhex(h).decode(sys.argv[1], \"ignore\").encode(\"utf-16-le\").hex())\n";
    for (const tcase& c : cases) {
        // Created per charset, so each one starts from the same seed whatever ran before.
        tlcg random;
        std::vector<std::string> inputs;
        std::string args = c.pythonName;
        for (int i = 0; i < 150; ++i) {
            std::string bytes;
            int pieces = 1 + static_cast<int>(random.next() % 12);
            for (int k = 0; k < pieces; ++k)
                bytes += c.pieces[random.next() % c.pieces.size()];
            // A sequence cut off at the end makes the converter fail, while Python ignores it. The
            // final letter puts any such piece mid-text, where both skip it.
            bytes += "Z";
            inputs.push_back(bytes);
            args += " " + toHex(bytes);
        }
        // One Python process handles the 150 inputs of a charset, printing one line for each.
        std::vector<std::string> expected = lines(runPython(script, args));
        ASSERT_EQ(expected.size(), inputs.size()) << c.charset;
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_TRUE(decode(c.charset, inputs[i]) == utf16FromHex(expected[i]))
                << c.charset << " " << toHex(inputs[i]);
    }
}

TEST(Charset, ReplacementForTheAnsiCodePage)
{
    char out[16];
    // The last argument asks for "?" in place of characters the charset lacks; without it such a
    // character makes the conversion fail.
    int n = convertFromUtf16("GBK", out, sizeof(out), u"a\u0E01\u4F60", 3, true);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a?\xC4\xE3");
    // The length counts units: two for the emoji and one for "!". The surrogate pair must give a
    // single "?", not two.
    n = convertFromUtf16("GBK", out, sizeof(out), u"\U0001F600!", 3, true);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "?!");

    tgbkansi gbk;
    TAnsiString s;
    // 1 selects the ANSI charset, with replacement; 0 selects UTF-8, where both characters exist.
    EXPECT_EQ(s.assignWide(u"\u4F60\u0E01", 1), "\xC4\xE3?");
    EXPECT_EQ(s.assignWide(u"\u4F60\u0E01", 0), "\xE4\xBD\xA0\xE0\xB8\x81");
    // A high surrogate at the end is incomplete, so the result is empty and the "a" is not kept.
    EXPECT_TRUE(s.assignWide(u"a\xD800", 0).isEmpty());
    EXPECT_TRUE(s.assignWide(nullptr, 0).isEmpty());
}

TEST(Charset, AnsiAndUtf8InPlace)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    tgbkansi gbk;
    TAnsiString s("\xC4\xE3\xBA\xC3");
    EXPECT_EQ(s.ansiToUtf8(), "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(s.utf8ToAnsi(), "\xC4\xE3\xBA\xC3");

    // Unlike assignWide, the in-place conversions do not replace: they either convert the whole
    // text or leave it as it was.
    TAnsiString lacking("\xE0\xB8\x81");  // U+0E01 has no GBK form: unchanged
    EXPECT_EQ(lacking.utf8ToAnsi(), "\xE0\xB8\x81");
    TAnsiString cut("\xC4");  // the first step fails: unchanged
    EXPECT_EQ(cut.ansiToUtf8(), "\xC4");
    EXPECT_EQ(TAnsiString("\xC4\xE3").toWide(1), u"\u4F60");
    // Read as UTF-8, 0xE3 opens a three-byte sequence that the text cuts off, so the conversion
    // fails.
    EXPECT_EQ(TAnsiString("\xC4\xE3").toWide(106), u"");
    EXPECT_EQ(TAnsiString("\xE4\xBD\xA0").toWide(106), u"\u4F60");
}

TEST(FileNames, InvalidBytesRoundTrip)
{
    // Every byte that is invalid UTF-8 on its own, between valid Chinese text.
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string name = "/tmp/\xE4\xBD\xA0";
        name += static_cast<char>(b);
        name += "\xE5\xA5\xBD.jpg";
        TWideString wide = fileNameToWide(name.c_str());
        // Five units for "/tmp/", one for each Chinese character, one for the odd byte and four
        // for ".jpg" make 12.
        ASSERT_EQ(wide.length(), 12) << b;
        EXPECT_EQ(wide[5], 0x4F60);
        // An invalid byte becomes a lone low surrogate, 0xFF for example 0xDCFF. Valid UTF-8 never
        // decodes to one, so the way back is unambiguous.
        EXPECT_EQ(wide[6], 0xDC00 + b);
        EXPECT_EQ(wide[7], 0x597D);
        EXPECT_EQ(std::string(fileNameToBytes(wide).c_str()), name) << b;
    }
}

TEST(FileNames, MixedBytesRoundTrip)
{
    tlcg random;
    // "\xED\xB2\x80" is the three-byte form of U+DC80, the unit that stands for the byte 0x80. It
    // must be taken as three invalid bytes; read as one character it would come back as a single
    // byte.
    const std::string pieces[] = { "a",  "/",  "\xE4\xBD\xA0", "\xF0\x9F\x98\x80", "\xED\xB2\x80",
                                   "\xC0\xAF", "\xE4\xBD",    "\xFF",              "\x80", "\\:" };
    for (int i = 0; i < 500; ++i) {
        std::string name;
        int count = 1 + static_cast<int>(random.next() % 16);
        for (int k = 0; k < count; ++k)
            name += pieces[random.next() % (sizeof(pieces) / sizeof(pieces[0]))];
        TWideString wide = fileNameToWide(name.c_str(), static_cast<int>(name.size()));
        TAnsiString back = fileNameToBytes(wide);
        ASSERT_EQ(std::string(back.c_str(), static_cast<size_t>(back.length())), name) << toHex(name);
    }
    // Valid UTF-8 stays plain text: a surrogate pair and a BMP character.
    TWideString emoji = fileNameToWide("\xF0\x9F\x98\x80\xE4\xBD\xA0");
    EXPECT_EQ(emoji, u"\U0001F600\u4F60");
    EXPECT_TRUE(fileNameToWide(nullptr).isEmpty());
    EXPECT_TRUE(fileNameToBytes(nullptr).isEmpty());
    // 0xDC41 does not stand for a byte, because 0x41 is valid by itself and never escaped. It is
    // written in three-byte form instead of becoming "A".
    EXPECT_EQ(fileNameToBytes(u"x\xDC41", 2), "x\xED\xB1\x81");
}

// The ANSI code page is chosen once per process, so each case runs in a fresh one.
TEST(CharsetDeathTest, AnsiCharsetChosenAtFirstUse)
{
    // This style starts the test program anew for each child. A plain fork would inherit a charset
    // already chosen by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("ZARN_ANSI_CHARSET", "GBK", 1);
    // The exit code carries the verdict: 0 requires both the reported name and a real conversion
    // to be GBK.
    EXPECT_EXIT(exit(strcmp(ansiCharsetName(), "GBK") == 0 && TWideString().fromAnsi("\xC4\xE3") == u"\u4F60" ? 0 : 1),
                testing::ExitedWithCode(0), "");
    // The child runs the test body again up to its own statement, so the variable is set and
    // removed there too, and the locale decides.
    unsetenv("ZARN_ANSI_CHARSET");
    // A C locale means plain ASCII, which counts as UTF-8.
    EXPECT_EXIT((setlocale(LC_CTYPE, "C"), exit(strcmp(ansiCharsetName(), "UTF-8") == 0 ? 0 : 1)),
                testing::ExitedWithCode(0), "");
}
