/*
 * Checks the media info reader against three kinds of reference: the output of the mediainfo
 * command, known sizes and texts, and the reader's own byte count. Tests that need media take
 * generated files from fixtures(), often patch or cut a copy, open it through tmediainfoinstance
 * and compare what get returns. Field requests are added before opening, because they decide how
 * early the read may stop; bytesFed then shows how far it went. The block parser and the field
 * table are also tested directly, without any media file.
 */
#include "vexolib/mediafacts/tmediainfoinstance.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "vexolib/mediafixtures.h"
#include "vexolib/mediafacts/mp4deviceinfo.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

using namespace mediafixtures;

namespace {

// Runs during static initialisation, before any test body. A missing locale only leaves this false
// here; SetUp later turns it into a test failure.
const bool s_utf8Locale = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

TWideString wide(const std::string& utf8)
{
    return fileNameToWide(utf8.c_str());
}

std::string utf8(const TWideString& text)
{
    return text.toUtf8().c_str();
}

// The command's "2021-05-01 12:30:45 UTC" as the reader gives it.
std::string utcFirst(std::string text)
{
    // Moves one marker per round, for output that holds several dates. It ends because a moved
    // "UTC " stands at the start of the text or right after a '|', never after a space, so the
    // search can't find it again.
    for (size_t at; (at = text.find(" UTC")) != std::string::npos;) {
        // For "AVC|2021-05-01 12:30:45 UTC" the marker is found at 23 and the separator before it
        // at 3, so start is 4 and the result is "AVC|UTC 2021-05-01 12:30:45". With no separator
        // the date is in the first field, and start is 0.
        size_t start = text.rfind('|', at);
        start = start == std::string::npos ? 0 : start + 1;
        text.erase(at, 4);
        text.insert(start, "UTC ");
    }
    return text;
}

// Mixes two sizes that come from the video stream with two device texts that come from the media
// data, so a read is complete only when both sources have delivered. Device name and serial are
// not requested, yet tests read them too.
struct tdevicerequests {
    // What the media reader asks of a video whose facts are not known yet.
    static void add(tmediainfoinstance& mi)
    {
        mi.addRequestedField(MEDIA_STREAM_VIDEO, u"Width");
        mi.addRequestedField(MEDIA_STREAM_VIDEO, u"Height");
        mi.addRequestedField(MEDIA_STREAM_GENERAL, u"XManafacture");
        mi.addRequestedField(MEDIA_STREAM_GENERAL, u"XFirmwareVer");
    }
};

// A copy of `source` with `block` written over the start of its media data.
std::string withMediaDataPrefix(const std::string& source, const std::string& block, const std::string& name)
{
    // Overwrites bytes in place and never inserts any. The length stays the same, so the offsets
    // stored in the MP4's index at the end still fit and the clip keeps its readable width. An
    // empty path comes back when there is no media data box or the block would run past the end of
    // the file.
    std::string bytes = readFile(source);
    int64_t payload = mdatPayloadOffset(bytes);
    if (payload < 0 || size_t(payload) + block.size() > bytes.size())
        return std::string();
    bytes.replace(size_t(payload), block.size(), block);
    std::string path = fixtures().dir + "/" + name;
    writeFile(path, bytes);
    return path;
}

// Gives the baseline for early stopping: how much of the same file is read when nothing was
// requested and so no request can end the read.
int64_t bytesFedWithoutRequests(const std::string& path)
{
    tmediainfoinstance mi;
    mi.open(wide(path).c_str());
    return mi.bytesFed();
}

// A fatal failure in SetUp makes googletest skip the test body, so bodies can use the fixture
// paths without checking them again. The first call to fixtures() makes the files; later calls in
// the process return the same object.
class MediaInfoInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_utf8Locale);
        ASSERT_TRUE(fixtures().ok) << fixtures().error;
    }
};

} // namespace

TEST_F(MediaInfoInstanceTest, FieldsWithoutRequestsEqualTheCommand)
{
    const tfixtures& f = fixtures();
    struct tcase {
        std::string path;
        int kind;
        const char* kindName;
        std::vector<std::string> fields;
    };
    const std::vector<std::string> video = { "Width", "Height", "Rotation", "ScanType", "Duration",
        "DisplayAspectRatio", "FrameRate", "BitRate", "Format", "Encoded_Date" };
    const std::vector<tcase> cases = {
        { f.smallMp4, MEDIA_STREAM_VIDEO, "Video", video },
        { f.rotatedMp4, MEDIA_STREAM_VIDEO, "Video", video },
        { f.datedMp4, MEDIA_STREAM_VIDEO, "Video", video },
        { f.interlacedMpg, MEDIA_STREAM_VIDEO, "Video", video },
        { f.datedMp4, MEDIA_STREAM_GENERAL, "General", { "Format", "Recorded_Date", "Encoded_Date" } },
        { f.bigJpeg, MEDIA_STREAM_IMAGE, "Image", { "Width", "Height", "Format" } },
        { f.exifJpeg, MEDIA_STREAM_IMAGE, "Image", { "Width", "Height", "Format" } },
        { f.heic, MEDIA_STREAM_IMAGE, "Image", { "Width", "Height", "Format" } },
        { f.png, MEDIA_STREAM_IMAGE, "Image", { "Width", "Height", "Format" } },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.path + " " + c.kindName);
        tmediainfoinstance mi;
        ASSERT_EQ(1, mi.open(wide(c.path).c_str()));
        // Without requests there is nothing to complete, so a successful open alone must not
        // report done.
        EXPECT_FALSE(mi.isDone());
        std::string ours;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            // Widens character by character, which is right only because the field names are plain
            // ASCII.
            std::u16string name(c.fields[i].begin(), c.fields[i].end());
            // Joins the values with '|' just as the command's template does, so one comparison
            // covers all fields and an empty value still keeps its place.
            ours += (i ? "|" : "") + utf8(mi.get(c.kind, name.c_str()));
        }
        EXPECT_EQ(utcFirst(mediainfoInform(c.path, c.kindName, c.fields)), ours);
    }
}

TEST_F(MediaInfoInstanceTest, RequestsStopTheReadOnceFilled)
{
    const tfixtures& f = fixtures();
    struct tcase {
        std::string path;
        int kind;
        std::vector<const char16_t*> fields;
        bool done;
        // Can be 1 although done is true: a name unknown to the library stays pending without
        // holding up the read.
        size_t pendingLeft;
        int64_t maxFed; // 0: exactly as much as without requests
        bool lessThanWithout;
    };
    struct stat st;
    ASSERT_EQ(0, stat(f.bigJpeg.c_str(), &st));
    // The one-block limit below means something only if the picture is larger than a block; a
    // smaller file would meet it even when read whole.
    ASSERT_GT(st.st_size, tmediainfoinstance::READ_BLOCK_SIZE);
    const int64_t block = tmediainfoinstance::READ_BLOCK_SIZE;
    const std::vector<tcase> cases = {
        // A picture: both sizes are known after the first block.
        { f.bigJpeg, MEDIA_STREAM_IMAGE, { u"Width", u"Height" }, true, 0, block, false },
        // A name the library does not know is passed over.
        { f.bigJpeg, MEDIA_STREAM_IMAGE, { u"Width", u"NoSuchField", u"Height" }, true, 1, block, false },
        // The index of an MP4 sits at its end: the read stops there instead of
        // going back into the media data.
        { f.bigMp4, MEDIA_STREAM_VIDEO, { u"Width", u"Height" }, true, 0, 2 * block, true },
        // A request the file never fills reads as far as the library reads.
        { f.bigMp4, MEDIA_STREAM_IMAGE, { u"Width" }, false, 1, 0, false },
        { f.bigMp4, MEDIA_STREAM_GENERAL, { u"XManafacture" }, false, 1, 0, false },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.fields.size()));
        tmediainfoinstance mi;
        for (const char16_t* field : c.fields)
            addRequestedField(&mi, c.kind, field);
        ASSERT_EQ(1, mi.open(wide(c.path).c_str()));
        EXPECT_EQ(c.done, mi.isDone());
        EXPECT_EQ(c.pendingLeft, mi.pendingRequests().size());
        // Filled requests leave the pending list but stay in the full list, so its size must still
        // equal the number added.
        EXPECT_EQ(c.fields.size(), mi.requests().size());
        if (c.maxFed > 0) {
            EXPECT_LE(mi.bytesFed(), c.maxFed);
        } else {
            EXPECT_EQ(bytesFedWithoutRequests(c.path), mi.bytesFed());
        }
        if (c.lessThanWithout) {
            EXPECT_LT(mi.bytesFed(), bytesFedWithoutRequests(c.path));
        }
    }
}

TEST_F(MediaInfoInstanceTest, DeviceFieldsComeFromTheMediaDataBlock)
{
    const tfixtures& f = fixtures();
    struct tcase {
        const char* name;
        std::string block;
        bool done;
        const char* manufacturer;
        const char* firmware;
        const char* deviceName;
        const char* serial;
    };
    const std::vector<tcase> cases = {
        { "gopro.mp4", goProBlock("HD9.01.01.60.00", "HERO9 Black", "C3441324567890"), true, "GoPro",
          "HD9.01.01.60.00", "HERO9 Black", "C3441324567890" },
        { "gopro_utf8.mp4", goProBlock("v1", "Kamera \xc3\xa9t\xc3\xa9", "SN1"), true, "GoPro", "v1",
          "Kamera \xc3\xa9t\xc3\xa9", "SN1" },
        // Invalid UTF-8 leaves that text empty; the firmware request then
        // never completes.
        { "gopro_badutf8.mp4", goProBlock("\xc3\x28", "HERO", "\xed\xa0\x80"), false, "GoPro", "", "HERO", "" },
        { "other.mp4", "GPRX", false, "", "", "", "" },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = withMediaDataPrefix(f.bigMp4, c.block, c.name);
        // Stops here if the block could not be placed, since the checks below would otherwise run
        // on an empty path.
        ASSERT_FALSE(path.empty());
        tmediainfoinstance mi;
        tdevicerequests::add(mi);
        ASSERT_EQ(1, mi.open(wide(path).c_str()));
        EXPECT_EQ(c.done, mi.isDone());
        EXPECT_EQ(c.manufacturer, utf8(mi.get(MEDIA_STREAM_GENERAL, u"XManafacture")));
        EXPECT_EQ(c.firmware, utf8(mi.get(MEDIA_STREAM_GENERAL, u"XFirmwareVer")));
        EXPECT_EQ(c.deviceName, utf8(mi.get(MEDIA_STREAM_GENERAL, u"XDeviceName")));
        EXPECT_EQ(c.serial, utf8(mi.get(MEDIA_STREAM_GENERAL, u"XDeviceSn")));
        // The block overwrites the start of the media data, and the width must still be found
        // through the index.
        EXPECT_EQ("640", utf8(mi.get(MEDIA_STREAM_VIDEO, u"Width")));
        // An unfilled device request must not cut the read short, so those cases read exactly as
        // much as a plain open of the same patched file. Completed ones stay within two blocks.
        if (c.done)
            EXPECT_LE(mi.bytesFed(), 2 * tmediainfoinstance::READ_BLOCK_SIZE);
        else
            EXPECT_EQ(bytesFedWithoutRequests(path), mi.bytesFed());
    }
}

// Cuts the file within the media data, which also removes the index behind it. The container
// format is still recognised, but a partly present block must yield no device field at all, not
// even the manufacturer, and the requests stay open.
TEST_F(MediaInfoInstanceTest, DeviceBlockCutByTheEndOfTheFileGivesNothing)
{
    std::string gopro = withMediaDataPrefix(fixtures().bigMp4, goProBlock("HD9", "HERO9 Black", "C344"), "cut_src.mp4");
    std::string bytes = readFile(gopro);
    int64_t payload = mdatPayloadOffset(bytes);
    ASSERT_GT(payload, 0);
    // Inside the firmware text, inside the name, inside the serial field.
    for (int64_t cut : { 12, 95, 87 + 12 + 10 }) {
        SCOPED_TRACE(cut);
        std::string path = fixtures().dir + "/cut.mp4";
        writeFile(path, bytes.substr(0, size_t(payload + cut)));
        tmediainfoinstance mi;
        tdevicerequests::add(mi);
        mi.open(wide(path).c_str());
        EXPECT_EQ("MPEG-4", utf8(mi.get(MEDIA_STREAM_GENERAL, u"Format")));
        EXPECT_EQ("", utf8(mi.get(MEDIA_STREAM_GENERAL, u"XManafacture")));
        EXPECT_EQ("", utf8(mi.get(MEDIA_STREAM_GENERAL, u"XDeviceName")));
        EXPECT_FALSE(mi.isDone());
    }
}

TEST(Mp4DeviceInfo, ParsesTheBlockAtItsOffsets)
{
    struct tcase {
        std::string block;
        bool found;
        const char* firmware;
        const char* name;
        const char* serial;
    };
    std::string full = goProBlock("FW", "NAME", "SERIAL");
    std::string noZero = full;
    // Ends the data right after the four letters of NAME, so the zero that should close the name
    // is gone.
    noZero.resize(87 + 4);
    // The sizes around the serial field pin its exact limit: "NAME" and its zero take 5 bytes, so
    // the field starts at 92 and the block needs 136 bytes. 135 must be refused. The last row
    // holds a code point above U+10FFFF and an overlong form; such texts come back empty while the
    // block still counts as found.
    const std::vector<tcase> cases = {
        { full, true, "FW", "NAME", "SERIAL" },
        { goProBlock("", "", ""), true, "", "", "" },
        { "GPR", false, "", "", "" },
        { "XPRO" + full.substr(4), false, "", "", "" },
        // The name runs into the end of the data.
        { noZero, false, "", "", "" },
        // The serial field is 44 bytes even when its text is shorter.
        { full.substr(0, 87 + 5 + 43), false, "", "", "" },
        { full.substr(0, 87 + 5 + 44), true, "FW", "NAME", "SERIAL" },
        { goProBlock("\xf4\x90\x80\x80", "\xc0\xaf", "ok"), true, "", "", "ok" },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.block.size());
        tmp4deviceinfo info = parseGoProBlock(reinterpret_cast<const uint8_t*>(c.block.data()), int64_t(c.block.size()));
        EXPECT_EQ(c.found, info.found);
        EXPECT_EQ(c.found ? "GoPro" : "", utf8(info.manufacturer));
        EXPECT_EQ(c.firmware, utf8(info.firmware));
        EXPECT_EQ(c.name, utf8(info.deviceName));
        EXPECT_EQ(c.serial, utf8(info.serial));
    }
}

// There is one current instance at a time, and no stack of them: when b is destroyed, current()
// becomes null and does not return to a, which has to call makeCurrent again.
TEST_F(MediaInfoInstanceTest, OpeningMakesTheInstanceCurrentUntilClosed)
{
    EXPECT_EQ(nullptr, tmediainfoinstance::current());
    {
        tmediainfoinstance a;
        ASSERT_EQ(1, a.open(wide(fixtures().bigJpeg).c_str()));
        EXPECT_EQ(&a, tmediainfoinstance::current());
        {
            tmediainfoinstance b;
            b.open(wide(fixtures().png).c_str());
            EXPECT_EQ(&b, tmediainfoinstance::current());
        }
        // Destroying b left no pointer to it behind.
        EXPECT_EQ(nullptr, tmediainfoinstance::current());
        a.makeCurrent();
        a.close();
        EXPECT_EQ(nullptr, tmediainfoinstance::current());
        EXPECT_EQ("", utf8(a.get(MEDIA_STREAM_IMAGE, u"Width")));
        // Opens a again so that it is destroyed while open. After the close above, current() is
        // already null, and the last check would prove nothing about the destructor.
        a.open(wide(fixtures().bigJpeg).c_str());
    }
    EXPECT_EQ(nullptr, tmediainfoinstance::current());
}

TEST_F(MediaInfoInstanceTest, ReadsFromMemory)
{
    std::string bytes = readFile(fixtures().exifJpeg);
    tmediainfoinstance mi;
    mi.addRequestedField(MEDIA_STREAM_IMAGE, u"Width");
    // Made current by hand before the read, so the final check shows that openMemory leaves the
    // current instance in place.
    mi.makeCurrent();
    ASSERT_EQ(1, mi.openMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())));
    EXPECT_EQ("640", utf8(mi.get(MEDIA_STREAM_IMAGE, u"Width")));
    EXPECT_EQ("JPEG", utf8(mi.get(MEDIA_STREAM_GENERAL, u"Format")));
    EXPECT_EQ(&mi, tmediainfoinstance::current());
}

TEST_F(MediaInfoInstanceTest, MemoryReadsGoPastTheFirstBlockEveryTime)
{
    // The clip's index is at its end, well past the first block.
    std::string bytes = readFile(fixtures().bigMp4);
    ASSERT_GT(bytes.size(), 2u * 65536);
    tmediainfoinstance mi;
    mi.addRequestedField(MEDIA_STREAM_VIDEO, u"Width");
    mi.addRequestedField(MEDIA_STREAM_GENERAL, u"Duration");
    mi.makeCurrent();
    // Reuses one instance with its requests. Values filled in the first round must not count as
    // filled in the second, or that read would stop before reaching the index.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(1, mi.openMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()))) << round;
        EXPECT_EQ("640", utf8(mi.get(MEDIA_STREAM_VIDEO, u"Width"))) << round;
        EXPECT_FALSE(mi.get(MEDIA_STREAM_GENERAL, u"Duration").isEmpty()) << round;
        EXPECT_GT(mi.bytesFed(), 65536) << round;
    }
}

TEST_F(MediaInfoInstanceTest, PathsAreBytes)
{
    std::string bytes = readFile(fixtures().smallMp4);
    // Covers valid UTF-8, bytes that are not UTF-8, and a backslash and colon that are ordinary
    // characters in a Linux file name. Each name must survive the trip to wide text and back to
    // reach the same file.
    for (const char* name : { "vid\xc3\xa9o \xe8\xa7\x86\xe9\xa2\x91.mp4", "raw\xff\xfe name.mp4", "back\\slash:colon.mp4" }) {
        SCOPED_TRACE(name);
        std::string path = fixtures().dir + "/" + name;
        ASSERT_TRUE(writeFile(path, bytes));
        tmediainfoinstance mi;
        ASSERT_EQ(1, mi.open(wide(path).c_str()));
        EXPECT_EQ("320", utf8(mi.get(MEDIA_STREAM_VIDEO, u"Width")));
        unlink(path.c_str());
    }
}

TEST_F(MediaInfoInstanceTest, UnreadableAndDamagedFiles)
{
    std::string dir = fixtures().dir;
    tmediainfoinstance mi;
    EXPECT_EQ(0, mi.open(wide(dir + "/missing.mp4").c_str()));
    EXPECT_EQ(0, mi.open(wide(dir).c_str()));
    std::string fifo = dir + "/pipe.mp4";
    // A pipe left by an interrupted run would make mkfifo fail, since it does not replace an
    // existing name.
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening a pipe for reading normally waits for a writer, and none exists here. The reader has
    // to refuse it without hanging the test.
    EXPECT_EQ(0, mi.open(wide(fifo).c_str()));
    unlink(fifo.c_str());
    EXPECT_EQ("", utf8(mi.get(MEDIA_STREAM_GENERAL, u"Format")));

    const tfixtures& f = fixtures();
    for (const std::string& source : { f.bigMp4, f.interlacedMpg, f.bigJpeg, f.heic, f.png }) {
        std::string bytes = readFile(source);
        tmediainfoinstance whole;
        whole.open(wide(source).c_str());
        int kind = source == f.bigMp4 || source == f.interlacedMpg ? MEDIA_STREAM_VIDEO : MEDIA_STREAM_IMAGE;
        std::string width = utf8(whole.get(kind, u"Width"));
        ASSERT_FALSE(width.empty());
        std::string garbled = bytes;
        // Changes every seventh byte from the ninth on and keeps the length. The first 8 bytes
        // stay intact, so the damage lies behind the start of the file.
        for (size_t i = 8; i < garbled.size(); i += 7)
            garbled[i] = char(garbled[i] ^ 0x5A);
        std::vector<std::string> damaged = { "", garbled };
        for (size_t cut : { size_t(1), size_t(16), size_t(700), bytes.size() / 2, bytes.size() - 1 })
            damaged.push_back(bytes.substr(0, cut));
        for (const std::string& content : damaged) {
            SCOPED_TRACE(source + " " + std::to_string(content.size()));
            std::string path = dir + "/damaged.bin";
            writeFile(path, content);
            tmediainfoinstance part;
            tdevicerequests::add(part);
            // Damaged content, even an empty file, still opens with 1; 0 is expected above for a
            // missing file, a folder and a pipe.
            EXPECT_EQ(1, part.open(wide(path).c_str()));
            std::string got = utf8(part.get(kind, u"Width"));
            // Only the garbled copy has the full length, so this test leaves it out: its sizes may
            // be damaged and any width is accepted. A shortened file may give no width, but if it
            // gives one it must be the true one.
            if (!got.empty() && content.size() != garbled.size()) {
                EXPECT_EQ(width, got);
            }
        }
    }
}

TEST(MediaInfoFieldTable, NamesAndDeviceRows)
{
    int width = tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_VIDEO, u"Width");
    EXPECT_GT(width, 0);
    EXPECT_NE(width, tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_VIDEO, u"Height"));
    // Field names are case-sensitive, device fields exist only under the general stream, and an
    // unknown stream kind gives -1 like an unknown name.
    EXPECT_EQ(-1, tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_VIDEO, u"width"));
    EXPECT_EQ(-1, tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_VIDEO, u"XManafacture"));
    EXPECT_EQ(-1, tmediainfoinstance::fieldTableIndex(42, u"Width"));
    int firmware = tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_GENERAL, u"XFirmwareVer");
    int last = tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_GENERAL, u"EPG_Positions_End");
    // The device rows follow directly after the library's last general field, firmware first and
    // manufacturer three rows later. Inserting or reordering rows there breaks these checks.
    EXPECT_EQ(last + 1, firmware);
    EXPECT_EQ(firmware + 3, tmediainfoinstance::fieldTableIndex(MEDIA_STREAM_GENERAL, u"XManafacture"));
}
