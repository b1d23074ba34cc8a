/*
 * Tests the facts read from videos and pictures, such as size, rotation, dates, position and
 * device, and the cache that keeps them. For most fixture files the expected values come from the
 * mediainfo command and exiftool, and the tests compare them with the record from
 * checkGetMediaInfo. Passing true as its second argument goes round the cache; the cache tests
 * leave it out and change cached records under the lock to show where an answer came from. The
 * cache, time zone and image services belong to the whole process, so the fixture sets them up and
 * empties the cache around each test.
 */
#include "vexolib/mediafacts/mediafacts.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "support/heicfixture.h"
#include "support/logcapture.h"
#include "vexolib/mediafixtures.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/caches/tmediainfodb.h"
#include "vexolib/mediafacts/tmediainfolist.h"
#include "vexolib/vexokelmadapter.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

using namespace mediafixtures;

namespace {

TWideString wide(const std::string& bytes)
{
    return fileNameToWide(bytes.c_str());
}

// Local time of the tests: eight hours east of UTC, no daylight saving, so
// that a date read as local time moves and a UTC date must not.
const int ZONE_MINUTES = 480;

// Reads the text as local time and moves it to UTC: 12:30:45 becomes 04:30:45. A text without all
// six numbers gives an empty date.
TDateTime utcFromLocalText(const std::string& exifDate)
{
    int y, mo, d, h, mi, s;
    if (sscanf(exifDate.c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return TDateTime();
    TDateTime t;
    t.setDateTime(y, mo, d, h, mi, s);
    t.addMinutes(-ZONE_MINUTES);
    return t;
}

TDateTime utcDate(int y, int mo, int d, int h, int mi, int s)
{
    TDateTime t;
    t.setDateTime(y, mo, d, h, mi, s);
    return t;
}

std::string dateText(const TDateTime& t)
{
    // An empty date is written as "0", so two missing dates compare equal and a failure prints
    // something readable.
    return t.value() ? t.toString(0).c_str() : "0";
}

int intOf(const std::string& text)
{
    // Reading stops at the first character that is not part of a whole number, so "1000.5" gives
    // 1000.
    return text.empty() ? 0 : atoi(text.c_str());
}

struct torientationfacts {
    int rotation;
    int mirrored;
};

torientationfacts orientationFacts(int orientation)
{
    // Indexed by the EXIF orientation: 6 is a turn by 90 without mirroring, 8 a turn by -90, and 5
    // and 7 are the mirrored turns. Values outside 1 to 8, with 0 for a missing tag, count as
    // upright.
    static const torientationfacts table[9] = { { 0, 0 }, { 0, 0 }, { 0, 1 }, { 180, 0 }, { 180, 1 },
                                                { 90, 1 }, { 90, 0 }, { -90, 1 }, { -90, 0 } };
    return orientation >= 1 && orientation <= 8 ? table[orientation] : table[0];
}

// The facts a picture should get, from the two command-line tools and the
// reader's own rules (orientation table, local EXIF dates, corrected sizes).
struct texpectedpicture {
    int width, height;
    int rotation, mirrored;
    bool sizeCorrected;
    std::string date;
    std::string firmware;
    double latitude, longitude;
};

texpectedpicture expectedPicture(const std::string& path)
{
    texpectedpicture e;
    // The two values come back joined by a bar, as in "640|480", and are split at it below.
    std::string sizes = mediainfoInform(path, "Image", { "Width", "Height" });
    e.width = intOf(sizes.substr(0, sizes.find('|')));
    e.height = intOf(sizes.substr(sizes.find('|') + 1));
    torientationfacts o = orientationFacts(intOf(exiftoolValue(path, "Orientation")));
    e.rotation = o.rotation;
    e.mirrored = o.mirrored;
    // The size counts as corrected only if the EXIF names a width and it differs from the real
    // one. A missing tag gives 0 and so no correction.
    int exifWidth = intOf(exiftoolValue(path, "ExifIFD:ExifImageWidth"));
    e.sizeCorrected = exifWidth > 0 && exifWidth != e.width;
    // The date the picture was taken goes first; the modification date is used only if that is
    // absent.
    std::string date = exiftoolValue(path, "ExifIFD:DateTimeOriginal");
    if (date.empty())
        date = exiftoolValue(path, "IFD0:ModifyDate");
    e.date = dateText(utcFromLocalText(date));
    e.firmware = exiftoolValue(path, "IFD0:Software");
    std::string lat = exiftoolValue(path, "Composite:GPSLatitude");
    std::string lng = exiftoolValue(path, "Composite:GPSLongitude");
    // NAN marks an unknown position, since 0 is a real latitude and longitude.
    e.latitude = lat.empty() ? NAN : atof(lat.c_str());
    e.longitude = lng.empty() ? NAN : atof(lng.c_str());
    return e;
}

void expectPicture(const texpectedpicture& e, const tmediainfoitem& r)
{
    EXPECT_TRUE(r.m_valid);
    EXPECT_EQ(1, r.m_version);
    EXPECT_EQ(e.width, r.m_width);
    EXPECT_EQ(e.height, r.m_height);
    EXPECT_EQ(e.rotation, r.m_rotation);
    EXPECT_EQ(e.mirrored, r.m_mirrored);
    EXPECT_EQ(e.sizeCorrected, r.m_sizeCorrected != 0);
    EXPECT_EQ(e.date, dateText(r.m_dateTime));
    EXPECT_EQ(e.firmware, r.m_firmware.c_str());
    // NAN is not equal to itself, so an unknown position has to be tested with isnan and not
    // compared.
    if (std::isnan(e.latitude)) {
        EXPECT_TRUE(std::isnan(r.m_latitude));
        EXPECT_TRUE(std::isnan(r.m_longitude));
    } else {
        EXPECT_NEAR(e.latitude, r.m_latitude, 1e-6);
        EXPECT_NEAR(e.longitude, r.m_longitude, 1e-6);
    }
    EXPECT_EQ(0, r.m_duration);
    EXPECT_EQ(0, r.m_interlaced);
}

// Little-endian TIFF pieces.
void put16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string& out, uint32_t v)
{
    // Low half first, and put16 writes the low byte first: 0x00008825 is written as 25 88 00 00.
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

typedef std::vector<std::pair<int32_t, int32_t>> trationals;

// A JPEG whose only EXIF is a GPS block with the given values, in front of
// the image data of `baseJpeg`.
std::string jpegWithGps(const std::string& baseJpeg, const char* latRef, const trationals& lat, const char* lngRef,
                        const trationals& lng)
{
    // Offsets count from the start of the TIFF data. The 0th IFD at 8 has one entry, so the GPS
    // IFD starts at 8 + 2 + 12 + 4 = 26; that has four entries, so the rationals start at 26 + 2 +
    // 48 + 4 = 80. Adding an entry to either IFD means changing these sums.
    const uint32_t ifd0 = 8, gps = ifd0 + 2 + 12 + 4, data = gps + 2 + 4 * 12 + 4;
    std::string tiff = "II";
    put16(tiff, 42);
    put32(tiff, ifd0);
    put16(tiff, 1);
    // The one entry of the 0th IFD: the GPS pointer, type LONG, count 1, with the offset of the
    // GPS IFD as its value.
    put16(tiff, 0x8825), put16(tiff, 4), put32(tiff, 1), put32(tiff, gps);
    put32(tiff, 0);
    put16(tiff, 4);
    // The letter and its closing zero make a count of 2, which fits into the four-byte value
    // field, so the text is stored there and not at an offset.
    auto ascii = [&](uint16_t tag, const char* text) {
        put16(tiff, tag), put16(tiff, 2), put32(tiff, 2);
        tiff += text[0];
        tiff += std::string(3, '\0');
    };
    ascii(0x0001, latRef);
    put16(tiff, 0x0002), put16(tiff, 5), put32(tiff, uint32_t(lat.size())), put32(tiff, data);
    ascii(0x0003, lngRef);
    // The longitude follows the latitude at eight bytes a rational: after three parts from 80 it
    // starts at 104. The counts come from the lists, so a list of two makes an entry with a part
    // missing.
    put16(tiff, 0x0004), put16(tiff, 5), put32(tiff, uint32_t(lng.size())), put32(tiff, uint32_t(data + 8 * lat.size()));
    put32(tiff, 0);
    for (const trationals* list : { &lat, &lng })
        for (const auto& r : *list)
            put32(tiff, uint32_t(r.first)), put32(tiff, uint32_t(r.second));
    std::string app1 = "Exif";
    app1 += std::string(2, '\0');
    app1 += tiff;
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    // The segment length is written high byte first, unlike the TIFF data, and counts its own two
    // bytes.
    jpeg += char((app1.size() + 2) >> 8);
    jpeg += char((app1.size() + 2) & 0xFF);
    // The base picture loses its start marker, as the new one already stands in front.
    return jpeg + app1 + baseJpeg.substr(2);
}

// The TIFF part of a JPEG's "Exif" APP1 segment.
std::string exifTiffOf(const std::string& jpeg)
{
    size_t at = jpeg.find(std::string("Exif\0\0", 6));
    // Four bytes, marker and length, must come before the match, or the length read below would
    // lie outside the string.
    if (at == std::string::npos || at < 4)
        return std::string();
    // The length stands right before "Exif" and covers its own two bytes and the six of the
    // header. A length of 108 therefore means 100 bytes of TIFF data.
    size_t segment = (size_t(uint8_t(jpeg[at - 2])) << 8) | uint8_t(jpeg[at - 1]);
    return jpeg.substr(at + 6, segment - 8);
}

// A 640x480 HEIC carrying the EXIF of `jpegPath` in an item that begins with
// the offset 6 and "Exif\0\0", as cameras write it.
std::string cameraStyleHeic(const std::string& jpegPath)
{
    std::string path = fixtures().dir + "/camera_style.heic";
    // The file is made once and then reused by later calls.
    if (exists(path))
        return path;
    std::string tiff = exifTiffOf(readFile(jpegPath));
    if (tiff.empty())
        return std::string();
    testsupport::heicExifBlock block;
    block.kind = testsupport::heicExifBlock::RAW;
    // Ten bytes come before the TIFF data: the offset 6 in four bytes, then "Exif" and two zeros.
    // The explicit length is needed because the literal starts with a zero byte.
    std::string item = std::string("\0\0\0\6Exif\0\0", 10) + tiff;
    block.bytes.assign(item.begin(), item.end());
    const uint8_t left[3] = { 200, 40, 40 }, right[3] = { 40, 40, 200 };
    std::string bytes = testsupport::makeHeic(640, 480, left, right, block);
    // The bytes go to a second name and are renamed when complete, so the check above does not
    // find a half-written file.
    std::string aside = asideName(path);
    if (bytes.empty() || !writeFile(aside, bytes) || rename(aside.c_str(), path.c_str()) != 0)
        return std::string();
    return path;
}

class MediaFactsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setlocale(LC_CTYPE, "C.UTF-8");
        // POSIX counts zones westwards, so CST-8 is eight hours east of UTC and matches
        // ZONE_MINUTES. The call to tzset makes the C library take up the new value.
        setenv("TZ", "CST-8", 1);
        tzset();
        vexo_useKelmImageServices();
    }

    void SetUp() override
    {
        // Starts from an empty cache, so that the counts in the tests hold whatever ran before.
        mediainfo_cache_destroy();
        ASSERT_TRUE(fixtures().ok) << fixtures().error;
    }

    void TearDown() override { mediainfo_cache_destroy(); }

    // For tests that change or rename a file: the fixture files are shared and must keep their
    // content.
    static std::string copyAs(const std::string& source, const std::string& name)
    {
        std::string path = fixtures().dir + "/" + name;
        writeFile(path, readFile(source));
        return path;
    }
};

} // namespace

TEST_F(MediaFactsTest, VideoFactsEqualTheCommand)
{
    const tfixtures& f = fixtures();
    for (const std::string& path : { f.smallMp4, f.bigMp4, f.rotatedMp4, f.datedMp4, f.interlacedMpg }) {
        SCOPED_TRACE(path);
        tmediainfoitem r = checkGetMediaInfo(wide(path).c_str(), true);
        std::string line = mediainfoInform(path, "Video", { "Width", "Height", "Rotation", "ScanType", "Duration",
            "BitRate", "FrameRate", "Format", "DisplayAspectRatio" });
        std::vector<std::string> v;
        // Splits the line at its bars. Empty fields are kept, so a value the command does not know
        // does not shift the later ones and the count stays 9.
        for (size_t start = 0;;) {
            size_t bar = line.find('|', start);
            v.push_back(line.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        ASSERT_EQ(9u, v.size());
        int rotation = intOf(v[2]);
        // After a quarter turn either way the record holds the displayed size, so width and height
        // change places against the command's stored ones.
        bool turned = std::abs(rotation) == 90 || std::abs(rotation) == 270;
        float aspect = float(atof(v[8].c_str()));
        EXPECT_TRUE(r.m_valid);
        EXPECT_EQ(1, r.m_version);
        EXPECT_EQ(intOf(turned ? v[1] : v[0]), r.m_width);
        EXPECT_EQ(intOf(turned ? v[0] : v[1]), r.m_height);
        EXPECT_EQ(rotation, r.m_rotation);
        EXPECT_EQ(v[3] == "Interlaced" ? 1 : 0, r.m_interlaced);
        EXPECT_EQ(intOf(v[4]), r.m_duration);
        EXPECT_EQ(intOf(v[5]), r.m_bitRate);
        // The record keeps the frame rate in thousandths, cut to a whole number: 25.000 becomes
        // 25000.
        EXPECT_EQ(int(float(atof(v[6].c_str())) * 1000), r.m_frameRate);
        EXPECT_EQ(v[7], r.m_format.c_str());
        // A quarter turn inverts the aspect ratio: 4:3, or 1.333, becomes 0.75.
        EXPECT_FLOAT_EQ(turned ? 1.0f / aspect : aspect, r.m_aspectRatio);
        // exiftool agrees on the stored size and the turn.
        EXPECT_EQ(intOf(exiftoolValue(path, "ImageWidth")), intOf(v[0]));
        if (path != f.interlacedMpg) {
            EXPECT_EQ(intOf(exiftoolValue(path, "Rotation")), rotation);
        }
    }
    // The encoding date is UTC: the machine's zone does not move it.
    tmediainfoitem dated = checkGetMediaInfo(wide(f.datedMp4).c_str(), true);
    EXPECT_EQ(dateText(utcDate(2021, 5, 1, 12, 30, 45)), dateText(dated.m_dateTime));
    EXPECT_EQ(1, checkGetMediaInfo(wide(f.interlacedMpg).c_str(), true).m_interlaced);
    EXPECT_EQ(270, checkGetMediaInfo(wide(f.rotatedMp4).c_str(), true).m_rotation);
}

TEST_F(MediaFactsTest, PictureFactsEqualExiftoolAndTheCommand)
{
    const tfixtures& f = fixtures();
    for (const std::string& path : { f.exifJpeg, f.bigJpeg }) {
        SCOPED_TRACE(path);
        expectPicture(expectedPicture(path), checkGetMediaInfo(wide(path).c_str(), true));
    }
    // Orientation 6: turned for display, the stored size is kept.
    tmediainfoitem r = checkGetMediaInfo(wide(f.exifJpeg).c_str(), true);
    // Unlike a turned video, a turned picture keeps its stored width and height; the rotation
    // field alone tells how to show it.
    EXPECT_EQ(640, r.m_width);
    EXPECT_EQ(480, r.m_height);
    EXPECT_EQ(90, r.m_rotation);
    EXPECT_NEAR(-52.52, r.m_latitude, 1e-9);
    EXPECT_NEAR(-13.405, r.m_longitude, 1e-9);
    // This EXIF date has no zone and is read as local time: 12:30:45 eight hours east of UTC is
    // 04:30:45.
    EXPECT_EQ(dateText(utcDate(2021, 5, 1, 4, 30, 45)), dateText(r.m_dateTime));

    // A HEIC whose "Exif" item starts as cameras write it: the EXIF makes the
    // facts and the library is not needed.
    std::string heic = cameraStyleHeic(f.exifJpeg);
    ASSERT_FALSE(heic.empty());
    expectPicture(expectedPicture(heic), checkGetMediaInfo(wide(heic).c_str(), true));
    EXPECT_EQ(90, checkGetMediaInfo(wide(heic).c_str(), true).m_rotation);

    // libheif's encoder stores the TIFF header at offset 0 of the item, which
    // the EXIF reader does not take; the picture's own size remains.
    tmediainfoitem plainHeic = checkGetMediaInfo(wide(f.heic).c_str(), true);
    EXPECT_TRUE(plainHeic.m_valid);
    EXPECT_EQ(intOf(mediainfoInform(f.heic, "Image", { "Width" })), plainHeic.m_width);
    EXPECT_EQ(intOf(mediainfoInform(f.heic, "Image", { "Height" })), plainHeic.m_height);

    // No EXIF at all: the size from the picture itself.
    tmediainfoitem png = checkGetMediaInfo(wide(f.png).c_str(), true);
    EXPECT_TRUE(png.m_valid);
    EXPECT_EQ(320, png.m_width);
    EXPECT_EQ(200, png.m_height);
}

TEST_F(MediaFactsTest, CameraPictures)
{
    std::string dir = cameraPictureDir();
    ASSERT_FALSE(dir.empty()) << "mate-backgrounds could not be fetched (apt-get download)";
    for (const char* name : { "Blinds.jpg", "Dune.jpg", "Storm.jpg", "Wood.jpg", "Aqua.jpg" }) {
        std::string path = dir + "/" + name;
        SCOPED_TRACE(path);
        texpectedpicture e = expectedPicture(path);
        tmediainfoitem r = checkGetMediaInfo(wide(path).c_str(), true);
        expectPicture(e, r);
        // The size that was corrected is written with the facts.
        EXPECT_EQ(e.sizeCorrected, strstr(r.toJson().c_str(), "\"w\":") != nullptr);
    }
    // Storm.jpg's EXIF claims 3888x2592 for a 1920x1280 picture.
    tmediainfoitem storm = checkGetMediaInfo(wide(dir + "/Storm.jpg").c_str(), true);
    EXPECT_EQ(1920, storm.m_width);
    EXPECT_TRUE(storm.m_sizeCorrected);
}

TEST_F(MediaFactsTest, MaskedDatPictureReadsLikeTheJpeg)
{
    std::string jpeg = readFile(fixtures().exifJpeg);
    // Masked by XOR with one byte, so the JPEG start marker is no longer readable as such in the
    // file.
    for (char& c : jpeg)
        c = char(c ^ 0x5A);
    std::string dir = fixtures().dir + "/FileStorage";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/masked.dat";
    writeFile(path, jpeg);
    tmediainfoitem dat = checkGetMediaInfo(wide(path).c_str(), true);
    tmediainfoitem plain = checkGetMediaInfo(wide(fixtures().exifJpeg).c_str(), true);
    EXPECT_TRUE(dat.m_valid);
    // The equality covers the facts and not the path or the cache's own fields, so two files can
    // be compared.
    EXPECT_TRUE(dat == plain);
    EXPECT_EQ(640, dat.m_width);
    EXPECT_EQ(90, dat.m_rotation);
}

TEST_F(MediaFactsTest, ExifSizeDisagreeingWithThePictureIsCorrected)
{
    std::string path = copyAs(fixtures().exifJpeg, "wrongsize.jpg");
    // The change goes into the copy. Only the EXIF numbers say 4000x3000; the image data stays
    // 640x480 and has to win.
    ASSERT_EQ(0, run({ "exiftool", "-q", "-overwrite_original", "-ExifImageWidth=4000", "-ExifImageHeight=3000", path }));
    tmediainfoitem r = checkGetMediaInfo(wide(path).c_str(), true);
    EXPECT_EQ(640, r.m_width);
    EXPECT_EQ(480, r.m_height);
    EXPECT_TRUE(r.m_sizeCorrected);
    // A corrected size is written out with the facts, which the camera pictures test shows not to
    // happen for an uncorrected one.
    EXPECT_NE(nullptr, strstr(r.toJson().c_str(), "\"w\":640,\"h\":480"));
}

TEST_F(MediaFactsTest, GpsPositions)
{
    std::string base = readFile(fixtures().bigJpeg);
    const trationals berlinLat = { { 52, 1 }, { 31, 1 }, { 12, 1 } };
    const trationals berlinLng = { { 13, 1 }, { 24, 1 }, { 18, 1 } };
    struct tcase {
        const char* latRef;
        trationals lat;
        const char* lngRef;
        trationals lng;
        double latitude, longitude;
    };
    // 52 + 31/60 + 12/3600 is 52.52 and 13 + 24/60 + 18/3600 is 13.405; S and W make them
    // negative. In the third case 3600/100 is 36 seconds, so the latitude is 10.51, and the
    // minutes are added to the signed degrees: -10 + 0.5 = -9.5.
    const tcase cases[] = {
        { "N", berlinLat, "E", berlinLng, 52.52, 13.405 },
        { "S", berlinLat, "W", berlinLng, -52.52, -13.405 },
        { "N", { { 10, 1 }, { 30, 1 }, { 3600, 100 } }, "E", { { -10, 1 }, { 30, 1 }, { 0, 1 } }, 10.51, -9.5 },
        // A zero denominator or a missing part leaves the position unknown.
        { "N", { { 52, 0 }, { 31, 1 }, { 12, 1 } }, "E", berlinLng, NAN, NAN },
        { "N", berlinLat, "E", { { 13, 1 }, { 24, 1 }, { 18, 0 } }, NAN, NAN },
        { "N", berlinLat, "E", { { 13, 1 }, { 24, 1 } }, NAN, NAN },
    };
    for (const tcase& c : cases) {
        std::string path = fixtures().dir + "/gps.jpg";
        writeFile(path, jpegWithGps(base, c.latRef, c.lat, c.lngRef, c.lng));
        tmediainfoitem r;
        // Reading the EXIF succeeds even when the position in it cannot be used.
        ASSERT_TRUE(readExif(wide(path).c_str(), r));
        if (std::isnan(c.latitude)) {
            // One bad half makes the whole position unknown: both values must be NAN, also when
            // just the longitude is damaged.
            EXPECT_TRUE(std::isnan(r.m_latitude));
            EXPECT_TRUE(std::isnan(r.m_longitude));
        } else {
            EXPECT_NEAR(c.latitude, r.m_latitude, 1e-9);
            EXPECT_NEAR(c.longitude, r.m_longitude, 1e-9);
            std::string lat = exiftoolValue(path, "Composite:GPSLatitude");
            EXPECT_NEAR(atof(lat.c_str()), r.m_latitude, 1e-6);
        }
    }
}

TEST_F(MediaFactsTest, GoProVideosGetTheDeviceTextsAndTheirClockCorrected)
{
    std::string bytes = readFile(fixtures().datedMp4);
    // The device block is placed at the start of the media data, whose offset is looked up in the
    // file.
    int64_t payload = mdatPayloadOffset(bytes);
    ASSERT_GT(payload, 0);
    std::string block = goProBlock("HD9.01.01.60.00", "HERO9 Black", "C3441324567890");
    // Exactly as many bytes are replaced as the block has, so the file keeps its size and the
    // offsets stored in it stay right.
    bytes.replace(size_t(payload), block.size(), block);
    std::string path = fixtures().dir + "/gopro_dated.mp4";
    writeFile(path, bytes);
    tmediainfoitem r = checkGetMediaInfo(wide(path).c_str(), true);
    EXPECT_TRUE(r.m_valid);
    EXPECT_EQ("HD9.01.01.60.00", std::string(r.m_firmware.c_str()));
    // The same video without the block gives 12:30:45 in the video test. With it the stored time
    // counts as local, which moves it back by eight hours.
    EXPECT_EQ(dateText(utcDate(2021, 5, 1, 4, 30, 45)), dateText(r.m_dateTime));
}

TEST_F(MediaFactsTest, CacheLookups)
{
    TWideString path = wide(fixtures().smallMp4);
    // A lookup that finds nothing gives a record that is not valid and has no position.
    EXPECT_FALSE(mediainfo_cache_getCopy(path.c_str()).m_valid);
    EXPECT_TRUE(std::isnan(mediainfo_cache_getCopy(path.c_str()).m_latitude));

    // With noCache the cache is neither read nor changed.
    tmediainfoitem fresh = checkGetMediaInfo(path.c_str(), true);
    EXPECT_EQ(0, mediainfo_cache_count());

    tmediainfoitem first = checkGetMediaInfo(path.c_str());
    EXPECT_TRUE(first == fresh);
    EXPECT_EQ(1, mediainfo_cache_count());
    {
        // The pointer leads to the record in the cache itself, so it is used only while the lock
        // is held.
        tautolock guard(mediainfo_cache_lock());
        tmediainfoitem* cached = mediainfo_cache_find(path.c_str());
        ASSERT_NE(nullptr, cached);
        EXPECT_TRUE(cached->m_dirty);
        // A text that the file cannot give, so the two lookups below show which answer came from
        // memory and which from the file.
        cached->m_firmware = "from the cache";
    }
    EXPECT_STREQ("from the cache", checkGetMediaInfo(path.c_str()).m_firmware.c_str());
    EXPECT_STREQ("", checkGetMediaInfo(path.c_str(), true).m_firmware.c_str());

    // A record loaded from the database whose text predates the version key
    // is read again and replaced.
    {
        tautolock guard(mediainfo_cache_lock());
        tmediainfoitem* cached = mediainfo_cache_find(path.c_str());
        // Together these fields imitate a loaded row that has not been parsed yet. Its text lacks
        // the "v" key, so the version stays 0 and the record counts as outdated.
        cached->m_fromDatabase = 1;
        cached->m_parsed = 0;
        cached->m_version = 0;
        cached->m_storedText = "{\"du\":5}";
        cached->m_dirty = 0;
    }
    tmediainfoitem again = checkGetMediaInfo(path.c_str());
    EXPECT_EQ(1, again.m_version);
    EXPECT_EQ(fresh.m_duration, again.m_duration);
    tmediainfoitem stored = mediainfo_cache_getCopy(path.c_str());
    // The new reading takes the place of the old record: it is waiting to be written, no longer
    // counts as loaded, and the planted text is gone.
    EXPECT_TRUE(stored.m_dirty);
    EXPECT_FALSE(stored.m_fromDatabase);
    EXPECT_STREQ("", stored.m_firmware.c_str());

    // Records that are not valid are never cached.
    std::string broken = fixtures().dir + "/broken.mp4";
    writeFile(broken, "not a video at all, just some text");
    EXPECT_FALSE(checkGetMediaInfo(wide(broken).c_str()).m_valid);
    // Still just the video's record; the failed reading added none.
    EXPECT_EQ(1, mediainfo_cache_count());
}

TEST_F(MediaFactsTest, DatelessStreamIsNotReadAgainOnceConfirmed)
{
    std::string path = fixtures().dir + "/clip.MTS";
    if (!exists(path)) {
        // An MPEG transport stream made without a date, as the empty date below confirms.
        ASSERT_EQ(0, run({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=320x240:rate=25", "-t", "1", "-c:v", "libx264", "-f", "mpegts", path }));
    }
    TWideString wpath = wide(path);
    tmediainfoitem first = checkGetMediaInfo(wpath.c_str());
    ASSERT_TRUE(first.m_valid);
    ASSERT_EQ(0u, first.m_dateTime.value());
    // As the cache load leaves it: from the database, clean, with its text.
    {
        tautolock guard(mediainfo_cache_lock());
        tmediainfoitem* cached = mediainfo_cache_find(wpath.c_str());
        cached->m_fromDatabase = 1;
        cached->m_dirty = 0;
        // The row id must survive the second reading, so it gets a value that can be recognised.
        cached->m_iid = 77;
        // The stored text is made from the record's own facts, so that reading the file again
        // brings no change.
        cached->m_storedText = cached->toJson();
        cached->m_parsed = 1;
    }
    testsupport::logCapture log("dateless_mts");
    tmediainfoitem second = checkGetMediaInfo(wpath.c_str());
    EXPECT_TRUE(second == first);
    // The log line is the proof that the file was read again; the equal facts alone could have
    // come from the cache.
    EXPECT_TRUE(log.contains("no exif datetime in :"));
    tmediainfoitem kept = mediainfo_cache_getCopy(wpath.c_str());
    EXPECT_EQ(77u, kept.m_iid);
    // The second reading found the same facts, so there is nothing to write and the row id stays.
    // Clearing the database mark is what stops a further reading.
    EXPECT_FALSE(kept.m_dirty);
    EXPECT_FALSE(kept.m_fromDatabase);
    // The third lookup answers from memory.
    {
        tautolock guard(mediainfo_cache_lock());
        // A format the file cannot have: getting it back shows that the file was left alone.
        mediainfo_cache_find(wpath.c_str())->m_format = "memory";
    }
    EXPECT_STREQ("memory", checkGetMediaInfo(wpath.c_str()).m_format.c_str());
}

TEST_F(MediaFactsTest, StoredDateThatWasRejectedIsReadAgain)
{
    TWideString path = wide(fixtures().datedMp4);
    checkGetMediaInfo(path.c_str());
    {
        tautolock guard(mediainfo_cache_lock());
        tmediainfoitem* cached = mediainfo_cache_find(path.c_str());
        cached->m_fromDatabase = 1;
        // The date under "et" is 1, which parsing rejects. With the parsed mark at 0, the next
        // lookup has to work through this text first.
        cached->m_storedText = "{\"du\":1000,\"et\":1,\"v\":1}";
        cached->m_parsed = 0;
    }
    // Parsing the text drops the impossible date; the file gives it back.
    tmediainfoitem r = checkGetMediaInfo(path.c_str());
    EXPECT_EQ(dateText(utcDate(2021, 5, 1, 12, 30, 45)), dateText(r.m_dateTime));
}

TEST_F(MediaFactsTest, FindListMatchesPatterns)
{
    const tfixtures& f = fixtures();
    // Fills the cache with two .mp4 records and one JPEG; the search looks at cached records and
    // not at the folder.
    for (const std::string& p : { f.smallMp4, f.datedMp4, f.exifJpeg })
        checkGetMediaInfo(wide(p).c_str());
    tmediainfolist list;
    mediainfo_cache_findlist(&list, wide(f.dir + "/*.mp4").c_str());
    EXPECT_EQ(2, list.count());
    // The same list is used again and holds 3 entries, not 5, so a search replaces the earlier
    // result.
    mediainfo_cache_findlist(&list, wide(f.dir + "/*").c_str());
    EXPECT_EQ(3, list.count());
    {
        // The tasks may be walked only while the list's own lock is held, as tasksNoLock does not
        // take it.
        tautolock guard(list.lock());
        for (const auto& task : list.tasksNoLock()) {
            EXPECT_GT(task->width, 0);
            EXPECT_EQ(0, strncmp(task->path.c_str(), f.dir.c_str(), f.dir.size()));
        }
    }
    // Patterns match case exactly, so .MP4 does not find the .mp4 files.
    mediainfo_cache_findlist(&list, wide(f.dir + "/*.MP4").c_str());
    EXPECT_EQ(0, list.count());
}

TEST_F(MediaFactsTest, NonAsciiPaths)
{
    for (const std::string& source : { fixtures().exifJpeg, fixtures().smallMp4 }) {
        std::string ext = source.substr(source.rfind('.'));
        // The name is given as UTF-8 bytes, with Chinese characters, a space and accented letters,
        // to take the path through the conversion to wide characters and back to the file system.
        std::string path = copyAs(source, "\xe8\xa7\x86\xe9\xa2\x91 d\xc3\xa9j\xc3\xa0" + ext);
        SCOPED_TRACE(path);
        tmediainfoitem r = checkGetMediaInfo(wide(path).c_str(), true);
        EXPECT_TRUE(r == checkGetMediaInfo(wide(source).c_str(), true));
        EXPECT_TRUE(r.m_valid);
        // Removed so that the copies do not stay among the shared fixture files.
        unlink(path.c_str());
    }
}

TEST_F(MediaFactsTest, DamagedFilesGiveNoFactsOrTheTrueOnes)
{
    const tfixtures& f = fixtures();
    for (const std::string& source : { f.bigMp4, f.interlacedMpg, f.datedMp4, f.exifJpeg, f.bigJpeg, f.heic, f.png }) {
        std::string ext = source.substr(source.rfind('.'));
        std::string bytes = readFile(source);
        tmediainfoitem whole = checkGetMediaInfo(wide(source).c_str(), true);
        std::string garbled = bytes;
        // Changes one byte in five from the fifth on. The first four bytes stay, and so does the
        // size, by which this variant is recognised below.
        for (size_t i = 4; i < garbled.size(); i += 5)
            garbled[i] = char(garbled[i] ^ 0xA5);
        std::vector<std::string> contents = { "", garbled };
        // Cuts from almost nothing to almost everything: inside the signature, inside the headers,
        // in the middle of the data, and just before the end.
        for (size_t cut : { size_t(3), size_t(30), size_t(600), bytes.size() / 3, bytes.size() - 2 })
            contents.push_back(bytes.substr(0, cut));
        for (const std::string& content : contents) {
            SCOPED_TRACE(source + " " + std::to_string(content.size()));
            std::string path = f.dir + "/damaged" + ext;
            writeFile(path, content);
            testsupport::logCapture log("damaged");
            tmediainfoitem r = checkGetMediaInfo(wide(path).c_str(), true);
            if (!r.m_valid) {
                // A failure has to leave a log line that names the file.
                EXPECT_TRUE(log.contains("damaged" + ext));
            } else if (content.size() != garbled.size()) {
                // A cut file may still be readable, but then its size must be the true one. The
                // garbled variant is left out, because the bytes that give the size may themselves
                // have changed.
                EXPECT_EQ(whole.m_width, r.m_width);
                EXPECT_EQ(whole.m_height, r.m_height);
            }
        }
    }
    EXPECT_FALSE(checkGetMediaInfo(wide(f.dir + "/missing.mp4").c_str(), true).m_valid);
}

TEST(MediaFactsItem, EqualityComparesFactsOnly)
{
    tmediainfoitem a;
    a.m_valid = 1;
    a.m_width = 1920;
    a.m_height = 1080;
    a.m_aspectRatio = 1.7771f;
    a.m_format = "AVC";
    tmediainfoitem b = a;
    // These five belong to the cache and the database, not to the media file, so they must not
    // make records differ.
    b.m_iid = 5;
    b.m_hashId = 6;
    b.m_dirty = 1;
    b.m_fromDatabase = 1;
    b.m_storedText = "{}";
    // The aspect ratio is compared loosely: 1.7771 and 1.7779 are equal, while 1.779 in the table
    // below is a change.
    b.m_aspectRatio = 1.7779f;
    EXPECT_TRUE(a == b);
    struct tchange {
        const char* what;
        void (*apply)(tmediainfoitem&);
    };
    const tchange changes[] = {
        { "latitude", [](tmediainfoitem& r) { r.m_latitude = 0; } },
        { "longitude", [](tmediainfoitem& r) { r.m_longitude = 1.5; } },
        { "aspect", [](tmediainfoitem& r) { r.m_aspectRatio = 1.779f; } },
        { "format", [](tmediainfoitem& r) { r.m_format = "AVC1"; } },
        { "firmware", [](tmediainfoitem& r) { r.m_firmware = "x"; } },
        { "date", [](tmediainfoitem& r) { r.m_dateTime = TDateTime(2020, 1, 1); } },
        { "image hash", [](tmediainfoitem& r) { r.m_imageHash[15] = 1; } },
        { "rotation", [](tmediainfoitem& r) { r.m_rotation = 90; } },
        { "mirrored", [](tmediainfoitem& r) { r.m_mirrored = 1; } },
        { "version", [](tmediainfoitem& r) { r.m_version = 2; } },
    };
    for (const tchange& c : changes) {
        // Each change is made to a new copy, so the record differs from the original in that one
        // fact.
        tmediainfoitem changed = a;
        c.apply(changed);
        EXPECT_FALSE(a == changed) << c.what;
    }
}

TEST(MediaFactsDates, ParseMediaDate)
{
    // This test does not use the fixture, so it sets the time zone itself; the second case depends
    // on it.
    setenv("TZ", "CST-8", 1);
    tzset();
    struct tcase {
        const char* text;
        TDateTime expected;
    };
    // A leading "UTC" keeps the time as it stands. Without a zone the text is local and moves back
    // eight hours to 04:30:45. An offset of +02:00 is taken off, which gives 10:30:45. Texts
    // without a date give an empty one.
    const tcase cases[] = {
        { "UTC 2021-05-01 12:30:45", utcDate(2021, 5, 1, 12, 30, 45) },
        { "2021:05:01 12:30:45", utcDate(2021, 5, 1, 4, 30, 45) },
        { "2021-05-01T12:30:45+02:00", utcDate(2021, 5, 1, 10, 30, 45) },
        { "", TDateTime() },
        { "no date here", TDateTime() },
    };
    for (const tcase& c : cases)
        EXPECT_EQ(dateText(c.expected), dateText(parseMediaDate(c.text))) << c.text;
}

TEST(MediaFileHashId, SizePlusBothHalvesOfTheWriteTime)
{
    std::string path = testsupport::testDir("media") + "/identity.bin";
    writeFile(path, std::string(1234, 'x'));
    // The first entry is the access time and the second the write time, both fixed to the
    // nanosecond.
    struct timespec times[2] = { { 1600000000, 123456789 }, { 1600000000, 123456789 } };
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    // The write time in units of 100 ns since 1601: the seconds from 1601 to 1970 are added, and
    // 123456789 ns are cut to 1234567 units, which gives 132444736001234567.
    uint64_t fileTime = (uint64_t(1600000000) + 11644473600ull) * 10000000ull + 123456789 / 100;
    int64_t size = 0;
    // The id is the file size plus the low and high 32 bits of that time, so a change in size or
    // write time normally changes it.
    EXPECT_EQ(1234 + (fileTime & 0xFFFFFFFFu) + (fileTime >> 32), getMediaFileHashId(wide(path).c_str(), &size));
    EXPECT_EQ(1234, size);
    EXPECT_EQ(0u, getMediaFileHashId(wide(path + ".missing").c_str(), &size));
    // A missing file gives id 0 and must also clear the size, which still holds 1234 from the call
    // before.
    EXPECT_EQ(0, size);
}
