/*
 * Checks how media item records are written to compact JSON and read back, using GoogleTest. Fixed
 * tables pin the exact text, the fields a reading resets, the accepted date range, the log lines
 * and the handling of broken input. Seeded random records then travel through writer and reader,
 * and Python's json module reads the same text as an independent judge. The helpers build on each
 * other: the date packer feeds both tables and random records, and the comparison helper allows
 * for the precision the writer drops.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <sstream>
#include "support/logcapture.h"
#include "support/testprocess.h"
#include "vexolib/mediafacts/tmediainfoitem.h"

namespace {

// Starts from the flag the writer requires: the "not valid" row in WriterTable expects an empty
// text once it is 0, whatever other facts are set.
tmediainfoitem validItem()
{
    tmediainfoitem item;
    item.m_valid = 1;
    return item;
}

// Copies the characters into a std::string while the temporary returned by toJson() is still
// alive; keeping the bare pointer would leave it dangling.
std::string json(const tmediainfoitem& item) { return item.toJson().c_str(); }

// Puts the year from bit 36 up, then month at 32, day at 27, hour at 22, minute at 16 and second
// at 10. The low ten bits stay zero so that callers can OR in milliseconds. Each part is widened
// before its shift, since shifting a 32-bit int by 36 is undefined. Example: 2021-05-01 12:30:45
// gives 138903723881472.
uint64_t packed(int year, int month, int day, int hour, int minute, int second)
{
    return uint64_t(year) << 36 | uint64_t(month) << 32 | uint64_t(day) << 27 | uint64_t(hour) << 22
        | uint64_t(minute) << 16 | uint64_t(second) << 10;
}

} // namespace

TEST(MediaInfoJson, WorkedExamples)
{
    tmediainfoitem video = validItem();
    video.m_interlaced = 1;
    video.m_duration = 65432;
    // 16/9 is 1.7777..., and the expected 1777 shows that thousandths are cut off, not rounded to
    // 1778.
    video.m_aspectRatio = 16.0f / 9.0f;
    video.m_bitRate = 8000000;
    video.m_frameRate = 25000;
    video.m_format = "AVC";
    video.m_dateTime = TDateTime(packed(2021, 5, 1, 12, 30, 45));
    video.m_rotation = 90;
    EXPECT_EQ(json(video),
              "{\"st\":1,\"du\":65432,\"ar\":1777,\"bt\":8000000,\"fs\":25000,\"fm\":\"AVC\","
              "\"et\":138903723881472,\"r\":90,\"v\":1}");

    tmediainfoitem picture = validItem();
    picture.m_rotation = 90;
    EXPECT_EQ(json(picture), "{\"r\":90,\"v\":1}");
}

TEST(MediaInfoJson, WriterTable)
{
    // The lambdas capture nothing, so they convert to plain function pointers. An empty expected
    // text means the record holds no fact worth writing. The "escapes" row splits its literal
    // after \x01 because a hex escape would otherwise swallow the following d.
    struct Case {
        const char* what;
        void (*fill)(tmediainfoitem&);
        const char* expected;
    } cases[] = {
        { "nothing known", [](tmediainfoitem&) {}, "" },
        { "not valid", [](tmediainfoitem& i) { i.m_valid = 0; i.m_duration = 5; }, "" },
        { "version alone is no fact", [](tmediainfoitem& i) { i.m_version = 1; }, "" },
        { "latitude 0", [](tmediainfoitem& i) { i.m_latitude = 0.0; }, "{\"lat\":0,\"v\":1}" },
        { "aspect 4:3", [](tmediainfoitem& i) { i.m_aspectRatio = 4.0f / 3.0f; }, "{\"ar\":1333,\"v\":1}" },
        { "orientation 7", [](tmediainfoitem& i) { i.m_mirrored = 1; i.m_rotation = -90; },
          "{\"f\":1,\"r\":-90,\"v\":1}" },
        { "escapes", [](tmediainfoitem& i) { i.m_format = "a\"b\tc\x01" "d\\e\x1f\b\f\n\r"; },
          "{\"fm\":\"a\\\"b\\tc\\u0001d\\\\e\\u001F\\b\\f\\n\\r\",\"v\":1}" },
        { "high bytes pass", [](tmediainfoitem& i) { i.m_firmware = "\xE7\x89\x88 1.0"; },
          "{\"fv\":\"\xE7\x89\x88 1.0\",\"v\":1}" },
        { "corrected size", [](tmediainfoitem& i) { i.m_sizeCorrected = 1; i.m_width = 4032; i.m_height = 3024; },
          "{\"w\":4032,\"h\":3024,\"v\":1}" },
        { "size without correction", [](tmediainfoitem& i) { i.m_width = 4032; i.m_height = 3024; }, "" },
        { "negative interlace, no negative duration", [](tmediainfoitem& i) { i.m_interlaced = -1; i.m_duration = -5; },
          "{\"st\":-1,\"v\":1}" },
        { "coordinates", [](tmediainfoitem& i) { i.m_latitude = 52.52; i.m_longitude = 13.0; },
          "{\"lat\":52.52,\"lng\":13,\"v\":1}" },
        { "ten digits", [](tmediainfoitem& i) { i.m_latitude = -33.86881999; i.m_longitude = 151.2092955557; },
          "{\"lat\":-33.86881999,\"lng\":151.2092956,\"v\":1}" },
        { "rounding up a power", [](tmediainfoitem& i) { i.m_latitude = 9.99999999996; }, "{\"lat\":10,\"v\":1}" },
        { "infinity is not a fact", [](tmediainfoitem& i) { i.m_longitude = INFINITY; }, "" },
        { "all in order", [](tmediainfoitem& i) {
              // Assigned in the reverse of the expected key order. Width and height are left alone
              // yet appear as 0, because the correction flag decides whether they are written, not
              // their values.
              i.m_rotation = 180; i.m_mirrored = 1; i.m_sizeCorrected = 1; i.m_firmware = "fw"; i.m_longitude = 1;
              i.m_latitude = -1; i.m_dateTime = TDateTime(packed(2020, 1, 2, 3, 4, 5)); i.m_format = "HEVC";
              i.m_frameRate = 30000; i.m_bitRate = 1; i.m_aspectRatio = 1; i.m_duration = 2; i.m_interlaced = 1; },
          "{\"st\":1,\"du\":2,\"ar\":1000,\"bt\":1,\"fs\":30000,\"fm\":\"HEVC\",\"et\":138817919259648,"
          "\"lat\":-1,\"lng\":1,\"fv\":\"fw\",\"w\":0,\"h\":0,\"f\":1,\"r\":180,\"v\":1}" },
    };
    // Each row gets a new item, so facts set by one row cannot leak into the next.
    for (const Case& c : cases) {
        tmediainfoitem item = validItem();
        c.fill(item);
        EXPECT_EQ(json(item), c.expected) << c.what;
    }
}

TEST(MediaInfoJson, SmallAndLargeCoordinatesReadBack)
{
    // The values straddle the limits of ten significant digits: 9999999999 just fits,
    // 12345678901.5 does not, and the tiny ones need many leading zeros or an exponent.
    for (double x : { 0.05, -0.0999999999, 1e-7, -3.25e-12, 1e10, 12345678901.5, 0.1, 9999999999.0 }) {
        tmediainfoitem item = validItem();
        item.m_latitude = x;
        tmediainfoitem back;
        ASSERT_TRUE(back.fromJson(item.toJson().c_str())) << item.toJson().c_str();
        // The tolerance is relative because ten significant digits bound the relative error at
        // about 5e-10. For 12345678901.5, rounding to ten digits is off by 1.5, while about 12.3
        // is allowed; a fixed tolerance would be meaningless for -3.25e-12.
        EXPECT_NEAR(back.m_latitude, x, std::fabs(x) * 1e-9) << item.toJson().c_str();
    }
}

TEST(MediaInfoJson, ReaderTable)
{
    tmediainfoitem item;
    ASSERT_TRUE(item.fromJson("{\"st\":1,\"du\":65432,\"ar\":1333,\"bt\":8,\"fs\":25000,\"fm\":\"A\\\"V\\u0001C\","
                              "\"et\":138903723881472,\"lat\":52.52,\"lng\":-13,\"fv\":\"x\",\"w\":7,\"h\":8,"
                              "\"f\":1,\"r\":-90,\"v\":1}"));
    EXPECT_EQ(item.m_interlaced, 1);
    EXPECT_EQ(item.m_duration, 65432);
    // The reader divides the stored thousandths back, so 1333 becomes 1.333 and not the 4/3 it may
    // have come from.
    EXPECT_FLOAT_EQ(item.m_aspectRatio, 1.333f);
    EXPECT_EQ(item.m_bitRate, 8);
    EXPECT_EQ(item.m_frameRate, 25000);
    EXPECT_STREQ(item.m_format.c_str(), "A\"V\x01" "C");
    EXPECT_EQ(item.m_dateTime.value(), 138903723881472ULL);
    EXPECT_DOUBLE_EQ(item.m_latitude, 52.52);
    EXPECT_DOUBLE_EQ(item.m_longitude, -13.0);
    EXPECT_STREQ(item.m_firmware.c_str(), "x");
    EXPECT_EQ(item.m_width, 7);
    EXPECT_EQ(item.m_height, 8);
    EXPECT_EQ(item.m_mirrored, 1);
    EXPECT_EQ(item.m_rotation, -90);
    EXPECT_EQ(item.m_version, 1);
}

// Reading into a used item is not a full reset. Some fields fall back to zero or empty when their
// key is absent, while format and bit rate keep their old values, so reusing an item can mix two
// records.
TEST(MediaInfoJson, ReadingClearsTheFactsItMayHold)
{
    tmediainfoitem item;
    item.m_interlaced = 1;
    item.m_duration = 9;
    item.m_aspectRatio = 2;
    item.m_dateTime = TDateTime(packed(2020, 1, 1, 0, 0, 0));
    item.m_firmware = "old";
    item.m_mirrored = 1;
    item.m_rotation = 90;
    item.m_format = "kept";
    item.m_bitRate = 77;
    item.m_valid = 1;
    // Valid text naming none of the fields filled above, so whatever changes in them comes from
    // the reset and not from a parsed value.
    ASSERT_TRUE(item.fromJson("{\"fs\":1}"));
    EXPECT_EQ(item.m_interlaced, 0);
    EXPECT_EQ(item.m_duration, 0);
    EXPECT_EQ(item.m_aspectRatio, 0);
    EXPECT_EQ(item.m_dateTime.value(), 0u);
    EXPECT_TRUE(item.m_firmware.isEmpty());
    EXPECT_EQ(item.m_mirrored, 0);
    EXPECT_EQ(item.m_rotation, 0);
    EXPECT_STREQ(item.m_format.c_str(), "kept");
    EXPECT_EQ(item.m_bitRate, 77);
    EXPECT_EQ(item.m_version, 0) << "a text without v leaves version 0";
    EXPECT_EQ(item.m_valid, 1) << "the valid flag belongs to the caller";
}

TEST(MediaInfoJson, DateTimeRange)
{
    // The out-of-range parts still fit their bit fields: month 13 is below 16, hour 24 below 32,
    // minute and second 60 below 64, millisecond 1001 below 1024. None carries into its neighbour,
    // so each row tests exactly the limit it names.
    struct Case {
        const char* what;
        uint64_t value, expected;
    } cases[] = {
        { "1969", packed(1969, 12, 31, 23, 0, 0), 0 },
        { "1970 kept", packed(1970, 1, 1, 0, 0, 0), packed(1970, 1, 1, 0, 0, 0) },
        { "2050 kept", packed(2050, 12, 31, 23, 59, 59), packed(2050, 12, 31, 23, 59, 59) },
        { "2051", packed(2051, 1, 1, 0, 0, 0), 0 },
        { "month 13", packed(2020, 13, 1, 0, 0, 0), 0 },
        { "day 0", packed(2020, 1, 0, 0, 0, 0), 0 },
        { "hour 24", packed(2020, 1, 1, 24, 0, 0), 0 },
        { "minute 60", packed(2020, 1, 1, 0, 60, 0), 0 },
        { "second 60", packed(2020, 1, 1, 0, 0, 60), 0 },
        { "millisecond 1000 passes", packed(2020, 1, 1, 0, 0, 0) | 1000, packed(2020, 1, 1, 0, 0, 0) | 1000 },
        { "millisecond 1001", packed(2020, 1, 1, 0, 0, 0) | 1001, 0 },
    };
    for (const Case& c : cases) {
        tmediainfoitem item;
        std::string text = "{\"et\":" + std::to_string(c.value) + "}";
        // A rejected date does not fail the reading: the call still returns true and the value is
        // left at 0.
        ASSERT_TRUE(item.fromJson(text.c_str())) << c.what;
        EXPECT_EQ(item.m_dateTime.value(), c.expected) << c.what;
    }
}

TEST(MediaInfoJson, LogLines)
{
    testsupport::logCapture log("minfo");
    tmediainfoitem item;
    item.fromJson("{oops");
    item.fromJson("{\"du\":5,\"zz\":7,\"fm\":{\"a\":[1]}}");
    // The first moment of 1970 is logged as invalid here, although DateTimeRange expects the same
    // value to be stored.
    item.fromJson(("{\"et\":" + std::to_string(packed(1970, 1, 1, 0, 0, 0)) + "}").c_str());
    std::string text = log.text();
    EXPECT_NE(text.find("parse json failed:{oops"), std::string::npos) << text;
    EXPECT_NE(text.find("unknow mediainfo name:zz,value:7"), std::string::npos) << text;
    EXPECT_NE(text.find("unknow mediainfo name:fm,value:{\"a\":[1]}"), std::string::npos) << text;
    EXPECT_NE(text.find("parsejson:datetime invalid:1970-01-01 00:00:00,{\"et\":"), std::string::npos) << text;
    // The second text set a duration of 5; the third has no du key, so its reading has put the
    // field back to 0.
    EXPECT_EQ(item.m_duration, 0);
}

TEST(MediaInfoJson, BadTextsAndBadMembers)
{
    tmediainfoitem item;
    item.m_valid = 1;
    EXPECT_FALSE(item.fromJson("not json at all"));
    // A failed parse clears the valid flag, whereas a successful one leaves it as the caller set
    // it.
    EXPECT_EQ(item.m_valid, 0);
    item.m_valid = 1;
    EXPECT_FALSE(item.fromJson("{\"du\":5} trailing"));
    EXPECT_FALSE(item.fromJson(nullptr));
    // Well-formed brackets, but nested 100000 deep: the reader has to refuse them by returning
    // false instead of exhausting the stack through recursion.
    EXPECT_FALSE(item.fromJson((std::string(100000, '[') + std::string(100000, ']')).c_str()));

    // Unknown keys and members of an unusable type are skipped; the rest is read.
    ASSERT_TRUE(item.fromJson("{\"zz\":{\"a\":[1]},\"du\":{\"x\":1},\"r\":\"ninety\",\"fm\":[1,2],"
                              "\"et\":-5,\"st\":1e20,\"bt\":3000000000,\"lat\":\"n\",\"fs\":24000,\"V\":1,"
                              "\"h\":true,\"w\":null,\"fv\":12}"));
    EXPECT_EQ(item.m_duration, 0);
    EXPECT_EQ(item.m_rotation, 0);
    EXPECT_EQ(item.m_dateTime.value(), 0u);
    // 1e20 and, for the bit rate, 3000000000 both exceed the 32-bit maximum of 2147483647. They
    // are dropped, neither wrapped nor clamped.
    EXPECT_EQ(item.m_interlaced, 0);
    EXPECT_EQ(item.m_bitRate, 0);
    EXPECT_TRUE(std::isnan(item.m_latitude));
    EXPECT_EQ(item.m_frameRate, 24000);
    // Some foreign types are converted, not skipped: true reads as 1, null leaves the width at 0,
    // and the number 12 becomes the text "12".
    EXPECT_EQ(item.m_height, 1);
    EXPECT_EQ(item.m_width, 0);
    EXPECT_STREQ(item.m_firmware.c_str(), "12");

    // Arrays count their elements as members without a name; other roots have none.
    EXPECT_TRUE(item.fromJson("[1,{\"du\":3}]"));
    EXPECT_TRUE(item.fromJson("42"));
    EXPECT_EQ(item.m_duration, 0);
}

namespace {

// Joins zero to five pieces, so empty texts occur too. Multi-byte characters are single pieces and
// never get split, which keeps the text valid UTF-8 for Python, and no piece holds a NUL that
// would cut the c_str() comparisons short.
TAnsiString randomText(std::mt19937& rng)
{
    static const char* const pieces[] = { "\"", "\\", "\t", "\n", "\x01", "\x1f", "/", "AVC", " ", "\xE4\xB8\xAD",
                                          "\xC3\xA9", "x", "{", "}", ",", ":" };
    TAnsiString text;
    int n = int(rng() % 6);
    for (int i = 0; i < n; ++i)
        text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return text;
}

// Leaves about half of the optional facts unset, so that many key combinations occur. Values stay
// within what the reader accepts; one outside would be dropped and break the round trip.
tmediainfoitem randomItem(std::mt19937& rng)
{
    auto chance = [&] { return rng() % 2 == 0; };
    tmediainfoitem item = validItem();
    if (chance()) item.m_interlaced = 1;
    if (chance()) item.m_duration = int32_t(rng() % 10000000);
    // The smallest result, 1/997, is about 0.001003 and still yields 1 in thousandths. A smaller
    // ratio would be cut to 0, and the comparison of keys below relies on any positive ratio being
    // written.
    if (chance()) item.m_aspectRatio = float(rng() % 4000 + 1) / 997.0f;
    if (chance()) item.m_bitRate = int32_t(rng() % 100000000);
    if (chance()) item.m_frameRate = int32_t(rng() % 240000);
    item.m_format = randomText(rng);
    // Years run from 1971 to 2049, inside the accepted range, and days stop at 28 so that the date
    // exists in every month.
    if (chance()) item.m_dateTime = TDateTime(packed(1971 + int(rng() % 79), 1 + int(rng() % 12), 1 + int(rng() % 28),
                                                     int(rng() % 24), int(rng() % 60), int(rng() % 60)) | (rng() % 1000));
    std::uniform_real_distribution<double> degrees(-180, 180);
    // Dividing by a million now and then yields latitudes very close to zero, which exercise the
    // writing of small numbers.
    if (chance()) item.m_latitude = degrees(rng) / (chance() ? 1 : 1e6);
    if (chance()) item.m_longitude = degrees(rng);
    item.m_firmware = randomText(rng);
    if (chance()) {
        item.m_sizeCorrected = 1;
        item.m_width = int32_t(rng() % 20000);
        item.m_height = int32_t(rng() % 20000);
    }
    if (chance()) item.m_mirrored = 1;
    static const int rotations[] = { 0, 90, 180, -90, 270 };
    item.m_rotation = rotations[rng() % 5];
    return item;
}

// The order of arguments matters: a is the original and b the copy read back. The valid flag and
// the version are not compared.
void expectSameFacts(const tmediainfoitem& a, const tmediainfoitem& b, const std::string& text)
{
    EXPECT_EQ(a.m_interlaced, b.m_interlaced) << text;
    EXPECT_EQ(a.m_duration, b.m_duration) << text;
    // The original is truncated as the writer does it, but the copy is rounded: 1.777 held as a
    // float may give slightly less than 1777 when multiplied, and truncation would then yield
    // 1776.
    EXPECT_EQ(int(a.m_aspectRatio * 1000.0f), int(std::lround(b.m_aspectRatio * 1000.0f))) << text;
    EXPECT_EQ(a.m_bitRate, b.m_bitRate) << text;
    EXPECT_EQ(a.m_frameRate, b.m_frameRate) << text;
    EXPECT_STREQ(a.m_format.c_str(), b.m_format.c_str()) << text;
    EXPECT_EQ(a.m_dateTime.value(), b.m_dateTime.value()) << text;
    for (auto [x, y] : { std::pair(a.m_latitude, b.m_latitude), std::pair(a.m_longitude, b.m_longitude) }) {
        // NaN marks an unknown coordinate and never equals itself, so presence is compared before
        // the values.
        EXPECT_EQ(std::isnan(x), std::isnan(y)) << text;
        if (!std::isnan(x)) {
            EXPECT_NEAR(x, y, std::fabs(x) * 1e-9) << text;
        }
    }
    EXPECT_STREQ(a.m_firmware.c_str(), b.m_firmware.c_str()) << text;
    // Without the correction flag the size is not written, so the copy cannot have it.
    if (a.m_sizeCorrected) {
        EXPECT_EQ(a.m_width, b.m_width) << text;
        EXPECT_EQ(a.m_height, b.m_height) << text;
    }
    EXPECT_EQ(a.m_mirrored, b.m_mirrored) << text;
    EXPECT_EQ(a.m_rotation, b.m_rotation) << text;
}

std::string hexOf(const char* text)
{
    std::string hex;
    char digits[3];
    for (const char* p = text; *p; ++p) {
        // The cast to uint8_t keeps bytes above 0x7f from being sign-extended where char is
        // signed: 0xE4 must give "e4", not "ffffffe4". The buffer holds two digits and the
        // terminator.
        snprintf(digits, sizeof digits, "%02x", unsigned(uint8_t(*p)));
        hex += digits;
    }
    return hex;
}

} // namespace

TEST(MediaInfoJson, RandomRecordsRoundTripAndPythonReadsThem)
{
    // The fixed seed makes failures repeatable with one toolchain. Argument evaluation order and
    // the real-number distribution vary between standard libraries and compilers, so the records
    // may differ elsewhere.
    std::mt19937 rng(2024);
    std::vector<tmediainfoitem> items;
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        tmediainfoitem item = randomItem(rng);
        std::string text = json(item);
        // A record without any fact yields no text. Skipping it before both push_back and the line
        // append keeps items and lines in step, which the pairing with Python's output depends on.
        if (text.empty())
            continue;
        // Must be new for each record, because a reading leaves an absent format or bit rate
        // untouched and an old value would show up as a difference.
        tmediainfoitem back;
        ASSERT_TRUE(back.fromJson(text.c_str())) << text;
        EXPECT_EQ(back.m_version, 1);
        expectSameFacts(item, back, text);
        items.push_back(item);
        // One record per line works because newlines inside texts are written as escapes.
        lines += text + "\n";
    }
    ASSERT_TRUE(testsupport::haveProgram("python3")) << "python3 is not installed";
    std::string path = testsupport::testDir("vexolib_json") + "/minfo.txt";
    ASSERT_TRUE(testsupport::writeFile(path, lines));
    // Per line: the keys in order, then fm and fv as hex UTF-8 bytes.
    const char* script = "import json,sys\n"
                         "for line in open(sys.argv[1], encoding='utf-8'):\n"
                         "    d = json.loads(line)\n"
                         "    print(','.join(d.keys()), d.get('fm', '').encode().hex() or '-', d.get('fv', '').encode().hex() or '-',\n"
                         "          repr(float(d['lat'])) if 'lat' in d else '-', sep=' ')\n";
    std::string output;
    // An unparsable line makes json.loads raise, Python exits with a non-zero status and the test
    // stops here.
    ASSERT_EQ(testsupport::runProcess({ "python3", "-c", script, path }, &output), 0);
    std::istringstream parsed(output);
    for (const tmediainfoitem& item : items) {
        std::string keys, fm, fv, lat;
        // Splitting on whitespace needs exactly four tokens per record. Hex keeps spaces out of
        // the texts, and the script prints "-" for anything empty or absent.
        parsed >> keys >> fm >> fv >> lat;
        std::string expectedKeys;
        // Called in the writer's key order. Python's dict keeps the order of the text, so the
        // comparison below covers order as well as presence.
        auto add = [&](bool present, const char* key) {
            if (present)
                expectedKeys += (expectedKeys.empty() ? "" : ",") + std::string(key);
        };
        // Tested against zero, not for being positive, since an interlace value of -1 is written
        // too.
        add(item.m_interlaced != 0, "st");
        add(item.m_duration > 0, "du");
        add(item.m_aspectRatio > 0, "ar");
        add(item.m_bitRate > 0, "bt");
        add(item.m_frameRate > 0, "fs");
        add(!item.m_format.isEmpty(), "fm");
        add(item.m_dateTime.value() != 0, "et");
        add(!std::isnan(item.m_latitude), "lat");
        add(!std::isnan(item.m_longitude), "lng");
        add(!item.m_firmware.isEmpty(), "fv");
        add(item.m_sizeCorrected, "w");
        add(item.m_sizeCorrected, "h");
        add(item.m_mirrored, "f");
        add(item.m_rotation != 0, "r");
        add(true, "v");
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(fm, item.m_format.isEmpty() ? "-" : hexOf(item.m_format.c_str()));
        EXPECT_EQ(fv, item.m_firmware.isEmpty() ? "-" : hexOf(item.m_firmware.c_str()));
        if (!std::isnan(item.m_latitude)) {
            EXPECT_NEAR(std::stod(lat), item.m_latitude, std::fabs(item.m_latitude) * 1e-9);
        }
    }
}
