// Registry values kept in the settings file.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "files_test_helpers.h"
#include "support/scopedenv.h"
#include "support/testprocess.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/utils/tsettingsstore.h"
#include "zarn_common/utils/zarn_regkey.h"

using namespace filestest;

namespace {

// Copies by length, so a zero character inside the value would show up in a comparison instead of
// ending the text.
std::u16string text(const TWideString& s) { return std::u16string(s.c_str(), static_cast<size_t>(s.length())); }

// Gives each test its own settings folder by pointing XDG_CONFIG_HOME into a temporary one. m_tmp
// must stay declared before m_config, whose initializer uses it; members are also destroyed in
// reverse, so the folder outlives the environment override.
class Settings : public ::testing::Test {
protected:
    std::string settingsFile() const { return m_tmp / "config/dulkavon/yarv.cmp.ini"; }

    ttempfolder m_tmp;
    testsupport::scopedEnv m_config { "XDG_CONFIG_HOME", (m_tmp / "config").c_str() };
};

// Shared by the writing child and the checking parent, so that both go through the same numbers.
constexpr int kValuesPerProcess = 40;

// Widens char by char, which is right for ASCII names only.
std::u16string numberedName(const char* prefix, int i)
{
    const std::string name = std::string(prefix) + std::to_string(i);
    return std::u16string(name.begin(), name.end());
}

} // namespace

TEST(RegistryValue, BytesOfValues)
{
    // The two bytes are the terminating UTF-16 zero, which is stored with the text. A null pointer
    // gives the same value as an empty string.
    EXPECT_EQ(tregvalue::fromString(u"")->data.size(), 2u);
    EXPECT_EQ(tregvalue::fromString(nullptr)->data.size(), 2u);
    const auto dword = tregvalue::fromDword(-2);
    EXPECT_EQ(dword->type, static_cast<uint32_t>(REG_DWORD));
    // Numbers are stored with the low byte first: -2 is 0xFFFFFFFE, hence FE first.
    EXPECT_EQ(dword->data, (std::vector<uint8_t> { 0xFE, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(dword->toDword(7), -2);
    EXPECT_EQ(tregvalue().toDword(7), 7);
    // Another type is reported and its first bytes still answered.
    const auto sz = tregvalue::fromString(u"AB");
    // The text is stored as 41 00 42 00; read as a number with the low byte first, that is
    // 0x00420041. The fallback 7 is not used, because there are bytes to read.
    EXPECT_EQ(sz->toDword(7), 0x00420041);
    tregvalue shortValue;
    shortValue.type = REG_DWORD;
    shortValue.data = { 0x05 };
    // Missing high bytes count as zero, so the single byte 05 reads as 5.
    EXPECT_EQ(shortValue.toDword(7), 5);
    EXPECT_EQ(text(sz->toString()), u"AB");
    EXPECT_TRUE(dword->toString().isEmpty());
}

TEST_F(Settings, KeyIsCreatedOnlyWhenAsked)
{
    tregkey key;
    // Opening only looks: it reports the missing file and does not create it.
    EXPECT_EQ(key.openProductKey(), static_cast<uint32_t>(ZARN_ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(exists(settingsFile()));
    tregvalue value;
    EXPECT_NE(key.queryValue(u"minsim", value), 0u); // a key never opened
    EXPECT_EQ(value.type, static_cast<uint32_t>(REG_NONE));
    // A failed read yields a value of type REG_NONE without data, and toDword() then answers the
    // caller's default.
    EXPECT_EQ(tregvalueref(key, u"minsim").read()->toDword(85), 85);
    EXPECT_NE(key.setValue(u"minsim", *tregvalue::fromDword(1)), 0u);

    EXPECT_EQ(key.createProductKey(), 0u);
    EXPECT_EQ(key.access(), static_cast<uint32_t>(ZARN_KEY_ALL_ACCESS));
    EXPECT_EQ(text(key.path()), u"SOFTWARE\\dulkavon\\yarv.cmp");
    tregkey again;
    // Creating the key is enough for a later open to succeed, even though no value has been set.
    EXPECT_EQ(again.openProductKey(), 0u);
    EXPECT_EQ(tregvalueref(again, u"minsim").read()->type, static_cast<uint32_t>(REG_NONE));
}

TEST_F(Settings, EveryValueTypeRoundTrips)
{
    tregkey key;
    ASSERT_EQ(key.createProductKey(), 0u);
    const std::u16string forty(40, u'x');
    // Collects what could upset a line-based text file: line breaks, section and comment marks,
    // text that already looks like an escape, a trailing space, a surrogate pair and a lone low
    // surrogate.
    const std::u16string odd = std::u16string(u"line1\nline2\r=[sec];#%20%u0041 \t\u4e2d\U0001F600 ") + u'\xDC80';
    // The names are tested too: one holds the separator, a line break and brackets, and the empty
    // one stands for the key's default value.
    struct tcase {
        std::u16string name;
        std::unique_ptr<tregvalue> value;
    } cases[] = {
        { u"zero", tregvalue::fromDword(0) },
        { u"negative", tregvalue::fromDword(INT_MIN) },
        { u"max", tregvalue::fromDword(INT_MAX) },
        { u"empty", tregvalue::fromString(u"") },
        { u"forty", tregvalue::fromString(forty.c_str()) },
        { u"odd text", tregvalue::fromString(odd.c_str()) },
        { u"name=with\nbreak[x]", tregvalue::fromDword(3) },
        { u"", tregvalue::fromString(u"default value") },
    };
    for (tcase& c : cases) ASSERT_EQ(key.setValue(c.name.c_str(), *c.value), 0u);
    // Raw values of other types and malformed strings keep their exact bytes.
    const uint8_t raw[] = { 0, 1, 0xFF, 0x0A };
    ASSERT_EQ(key.setValue(u"binary", 3, raw, sizeof(raw)), 0u);
    // Three bytes are not a whole number of UTF-16 units and have no terminator, so this value
    // can't be kept as text without changing it.
    ASSERT_EQ(key.setValue(u"odd sz", REG_SZ, "abc", 3), 0u);
    ASSERT_EQ(key.setValue(u"short dword", REG_DWORD, "\x01\x02", 2), 0u);

    // Reads through a second key, so the values must have passed through the store and not just
    // stayed in the writing object.
    tregkey reader;
    ASSERT_EQ(reader.openProductKey(), 0u);
    for (tcase& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const auto read = tregvalueref(reader, c.name.c_str()).read();
        EXPECT_EQ(read->type, c.value->type);
        EXPECT_EQ(read->data, c.value->data);
    }
    // Forty characters and the terminator, two bytes each, make 82.
    EXPECT_EQ(tregvalueref(reader, u"forty").read()->data.size(), 82u);
    EXPECT_EQ(text(tregvalueref(reader, u"odd text").read()->toString()), odd);
    EXPECT_EQ(tregvalueref(reader, u"negative").read()->toDword(0), INT_MIN);
    EXPECT_EQ(tregvalueref(reader, u"binary").read()->data, std::vector<uint8_t>(raw, raw + sizeof(raw)));
    EXPECT_EQ(tregvalueref(reader, u"odd sz").read()->data, (std::vector<uint8_t> { 'a', 'b', 'c' }));
    EXPECT_EQ(tregvalueref(reader, u"short dword").read()->data, (std::vector<uint8_t> { 1, 2 }));
    // Registry names compare without ASCII case.
    EXPECT_EQ(tregvalueref(reader, u"ZERO").read()->type, static_cast<uint32_t>(REG_DWORD));

    // Overwriting and deleting.
    ASSERT_EQ(key.setValue(u"Zero", *tregvalue::fromDword(9)), 0u);
    // Zero and zero are one value: the write replaced the old entry, and the single delete below
    // leaves nothing under either spelling, so the default -1 comes back.
    EXPECT_EQ(tregvalueref(reader, u"zero").read()->toDword(0), 9);
    EXPECT_EQ(key.deleteValue(u"zero"), 0u);
    EXPECT_EQ(tregvalueref(reader, u"zero").read()->toDword(-1), -1);
    // The -A option lists hidden names as well, so a temporary or lock file left in this folder
    // would fail the check.
    EXPECT_EQ(runProgram({ "ls", "-A", m_tmp / "config/dulkavon" }).output, "yarv.cmp.ini\n");
}

TEST_F(Settings, FileIsPlainText)
{
    tregkey key;
    ASSERT_EQ(key.createProductKey(), 0u);
    ASSERT_EQ(key.setValue(u"minsim", *tregvalue::fromDword(85)), 0u);
    ASSERT_EQ(key.setValue(u"theme", *tregvalue::fromString(u"@kelm:style/theme.default")), 0u);
    // Compares the whole file, so the heading line, the order of values and the spelling of types
    // are all fixed. Numbers are written in decimal, and the marks inside the theme text need no
    // escape.
    EXPECT_EQ(readBytes(settingsFile()), "; settings of yarv.cmp\n"
                                         "[SOFTWARE\\dulkavon\\yarv.cmp]\n"
                                         "minsim=dword:85\n"
                                         "theme=sz:@kelm:style/theme.default\n");
}

TEST_F(Settings, CorruptFileFallsBackToDefaults)
{
    ASSERT_TRUE(runProgram({ "mkdir", "-p", m_tmp / "config/dulkavon" }).exitCode == 0);
    static const char garbage[] = "\x89PNG\0\x01garbage=\xff\n[unclosed\n";
    // The array contains a zero byte, so its size is passed; a plain C string would end after PNG.
    // The subtraction drops the literal's own terminator.
    writeBytes(settingsFile(), std::string(garbage, sizeof(garbage) - 1));
    tregkey key;
    // Opening refuses the unreadable file, while creating moves it aside and starts anew, so the
    // key works again with no values in it.
    EXPECT_NE(key.openProductKey(), 0u);
    EXPECT_EQ(key.createProductKey(), 0u);
    EXPECT_EQ(tregvalueref(key, u"minsim").read()->toDword(85), 85);
    EXPECT_TRUE(exists(settingsFile() + ".bad")); // the unreadable file is kept aside

    // A damaged line loses only its own value.
    writeBytes(settingsFile(), "[SOFTWARE\\dulkavon\\yarv.cmp]\nminsim=dword:abc\ntheme=sz:dark\nbroken\nhash=hex(3):0g\n");
    ASSERT_EQ(key.openProductKey(), 0u);
    // The text abc is not a number, so the value counts as absent and the caller's default is
    // answered. The theme on the next line is still read.
    EXPECT_EQ(tregvalueref(key, u"minsim").read()->toDword(85), 85);
    EXPECT_EQ(text(tregvalueref(key, u"theme").read()->toString()), u"dark");
    // 0g is not a hex byte. The value is dropped whole and reads as REG_NONE.
    EXPECT_EQ(tregvalueref(key, u"hash").read()->type, static_cast<uint32_t>(REG_NONE));
}

TEST_F(Settings, RepeatedSectionKeepsItsValues)
{
    ASSERT_TRUE(runProgram({ "mkdir", "-p", m_tmp / "config/dulkavon" }).exitCode == 0);
    // The product's section, another one, then the product's again in
    // another letter case: its values are the product's, not the other's.
    writeBytes(settingsFile(), "[SOFTWARE\\dulkavon\\yarv.cmp]\nminsim=dword:85\n"
                               "[other]\ntheme=sz:other\n"
                               "[software\\DULKAVON\\yarv.cmp]\ntheme=sz:dark\n");
    tregkey key;
    ASSERT_EQ(key.openProductKey(), 0u);
    // Section names compare without letter case, so the third section belongs to the product and
    // its theme wins over the one in [other].
    EXPECT_EQ(text(tregvalueref(key, u"theme").read()->toString()), u"dark");
    // The next write keeps them where they belong.
    ASSERT_EQ(key.setValue(u"minsim", *tregvalue::fromDword(90)), 0u);
    // The write merges both product sections under the first spelling, with the changed minsim
    // before theme. The foreign section is carried over, because the file is replaced whole.
    EXPECT_EQ(readBytes(settingsFile()), "; settings of yarv.cmp\n"
                                         "[SOFTWARE\\dulkavon\\yarv.cmp]\n"
                                         "minsim=dword:90\n"
                                         "theme=sz:dark\n"
                                         "[other]\n"
                                         "theme=sz:other\n");
}

TEST_F(Settings, UnwritableStoreReportsFailure)
{
    // A plain file stands where the config folder should be, so no folder can be made below it.
    // Unlike permission bits, this also stops a test run as root.
    writeBytes(m_tmp / "config", "not a folder");
    tregkey key;
    EXPECT_NE(key.createProductKey(), 0u);
    EXPECT_NE(key.setValue(u"minsim", *tregvalue::fromDword(1)), 0u);
    EXPECT_EQ(tregvalueref(key, u"minsim").read()->toDword(85), 85);
}

// Run in two processes at once by Settings.TwoProcessesKeepEachOthersValues.
TEST(SettingsChild, DISABLED_WriteNumberedValues)
{
    // The parent passes the prefix through the environment. It keeps the two children's value
    // names apart, so neither overwrites the other's by design and a lost value can only come from
    // the file being replaced.
    const char* prefix = getenv("ZARN_TEST_VALUE_PREFIX");
    ASSERT_NE(prefix, nullptr);
    tregkey key;
    ASSERT_EQ(key.createProductKey(), 0u);
    for (int i = 0; i < kValuesPerProcess; ++i)
        ASSERT_EQ(key.setValue(numberedName(prefix, i).c_str(), *tregvalue::fromDword(i)), 0u);
}

TEST_F(Settings, TwoProcessesKeepEachOthersValues)
{
    // Each write reads the file and replaces it whole: without the folder
    // lock the two processes undo each other's new values.
    const std::vector<std::string> args = { testsupport::selfExecutable(), "--gtest_also_run_disabled_tests",
                                            "--gtest_filter=SettingsChild.DISABLED_WriteNumberedValues" };
    // Both children are started before either is waited for, so that their writes can overlap.
    const pid_t first = testsupport::startChild(args, { "ZARN_TEST_VALUE_PREFIX=first" });
    const pid_t second = testsupport::startChild(args, { "ZARN_TEST_VALUE_PREFIX=second" });
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // A child ends with a status other than zero when one of its checks fails. The count below is
    // still needed, since a write may succeed and be undone later by the other process.
    EXPECT_EQ(testsupport::waitChildStatus(first), 0);
    EXPECT_EQ(testsupport::waitChildStatus(second), 0);
    tregkey key;
    ASSERT_EQ(key.openProductKey(), 0u);
    // The stored numbers run from 0 to 39, so the default -1 matches none of them: absent and
    // wrong values are both counted.
    int missing = 0;
    for (const char* prefix : { "first", "second" })
        for (int i = 0; i < kValuesPerProcess; ++i)
            if (tregvalueref(key, numberedName(prefix, i).c_str()).read()->toDword(-1) != i) ++missing;
    EXPECT_EQ(missing, 0);
}

TEST(SettingsText, EscapesRoundTrip)
{
    // Includes the empty text, the escape sign itself, control characters and a lone high
    // surrogate, which has no valid UTF-8 form and yet must come back unchanged.
    const std::u16string texts[] = { u"", u"plain", u"%", u"a=b", u"\n\r\t\x01\x7f", u"[x]", u";#",
                                     std::u16string(1, u'\xD800'), u"\U0001F600", u"\u00e9\u4e2d" };
    for (const std::u16string& t : texts) {
        const std::string escaped = tsettingsstore::escapeText(t);
        // These characters give the file its structure: a raw one inside a name or value could end
        // the line, split it in the wrong place or pass for a section heading.
        EXPECT_EQ(escaped.find_first_of("\n\r=[]"), std::string::npos);
        std::u16string back;
        ASSERT_TRUE(tsettingsstore::unescapeText(escaped, back));
        EXPECT_EQ(back, t);
    }
    std::u16string out;
    // Malformed input is refused, not passed through: a percent sign without hex digits, a byte
    // that can't occur in UTF-8, and a %u escape with two digits where four are needed.
    EXPECT_FALSE(tsettingsstore::unescapeText("%zz", out));
    EXPECT_FALSE(tsettingsstore::unescapeText("\xff", out));
    EXPECT_FALSE(tsettingsstore::unescapeText("%u12", out));
}
