/*
 * These tests encode small HEIC pictures in memory, two-coloured or plain, and check what the
 * image loader and the Exif reader make of them. Pictures go in either straight from memory or
 * through a file written to a test folder, and both routes must agree. The Exif tests build a TIFF
 * block by hand, wrap it in the shapes a HEIC may store, and expect a short JPEG-style stream
 * holding one APP1 segment. Junk, missing files and blocks that are too long must give empty
 * results and no partial ones.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "kelm/graphics/heicexif.h"
#include "kelm/graphics/imagefiles.h"
#include "kelm/graphics/theicimage.h"
#include "kelm/core/tobjectref.h"
#include "support/heicfixture.h"
#include "support/testprocess.h"

namespace {

const uint8_t RED[3] = { 220, 30, 20 }, BLUE[3] = { 20, 40, 210 };

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::vector<uint8_t> vectorOf(const tdatabuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.length); }

// Colour distance from an expected R, G, B at a pixel of a BGR(A) buffer.
int colourError(const uint8_t* pixel, const uint8_t rgb[3])
{
    // Takes the worst channel, so one wrong channel cannot hide behind two good ones. The buffer
    // runs B, G, R, so pixel[2] is compared with the expected red. Bytes { 25, 28, 215 } against
    // RED give differences of 5, 2 and 5, hence 5.
    return std::max({ std::abs(pixel[2] - rgb[0]), std::abs(pixel[1] - rgb[1]), std::abs(pixel[0] - rgb[2]) });
}

// A minimal little-endian TIFF block: one IFD with the orientation tag.
std::vector<uint8_t> tiffWithOrientation(uint16_t orientation)
{
    // Byte layout: "II" and 42 mark little-endian TIFF, 8 is the offset of the IFD, then one
    // entry: tag 0x0112, type 3 (16-bit), count 1, the value padded to four bytes, and a zero
    // next-IFD offset. That makes 26 bytes, a size the segment lengths in the tests below depend
    // on. Only the low byte of the orientation is stored.
    return { 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
             uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0 };
}

std::vector<uint8_t> exifHeader() { return { 'E', 'x', 'i', 'f', 0, 0 }; }

// The first vector is taken by value and extended, so calls can be nested and the caller's own
// vector stays as it was.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(HeicImage, DecodesSizeAndColours)
{
    std::string heic = testsupport::makeHeic(64, 48, RED, BLUE);
    ASSERT_FALSE(heic.empty());
    kelm::tObjectRef<kelm::tHeicImage> image(new kelm::tHeicImage);
    ASSERT_TRUE(kelm::theicimagedata::loadBitmapFromHeic(image.get(), bytesOf(heic), int64_t(heic.size())));
    ASSERT_EQ(image->getWidth(), 64);
    ASSERT_EQ(image->getHeight(), 48);
    const uint8_t* pixels = image->getPixels();
    // Samples row 24 at columns 10 and 54, both far from the middle column 32 where the colours
    // could blend. The first offset is (24 * 64 + 10) * 4 = 6184 bytes. The margin of 12 leaves
    // room for lossy coding.
    EXPECT_LE(colourError(pixels + (24 * 64 + 10) * 4, RED), 12);
    EXPECT_LE(colourError(pixels + (24 * 64 + 54) * 4, BLUE), 12);
    EXPECT_EQ(pixels[3], 255);
}

TEST(HeicImage, NotHeicLeavesTheImageEmpty)
{
    const std::string junk(200, 'x');
    kelm::tObjectRef<kelm::tHeicImage> image(new kelm::tHeicImage);
    EXPECT_FALSE(kelm::theicimagedata::loadBitmapFromHeic(image.get(), bytesOf(junk), int64_t(junk.size())));
    EXPECT_EQ(image->getWidth(), 0);
    EXPECT_EQ(image->getPixels(), nullptr);
}

// The bytes are the same HEIC in the four cases, while name and hint agree, disagree or say
// nothing. In the last one the name claims PNG and no hint corrects it, so the content itself has
// to decide.
TEST(HeicImage, TypeFromHintNameOrBytes)
{
    std::string heic = testsupport::makeHeic(32, 32, RED, RED);
    struct Case {
        const char* name;
        const char* hint;
    } cases[] = { { "a.heic", nullptr }, { "a.jpg", "heic" }, { "no-extension", nullptr }, { "a.png", nullptr } };
    for (const Case& c : cases) {
        kelm::tObjectRef<kelm::tHeicImage> image(new kelm::tHeicImage);
        image->setFileNameUtf8(c.name);
        EXPECT_TRUE(image->loadFromData(bytesOf(heic), int64_t(heic.size()), nullptr, c.hint)) << c.name;
        EXPECT_EQ(image->getWidth(), 32) << c.name;
    }
}

TEST(HeicFiles, LoadBitmapDataFromFile)
{
    std::string dir = testsupport::testDir("kelm_heic");
    std::string heic = testsupport::makeHeic(64, 48, RED, BLUE);
    // The mixed-case extension checks that the file type is chosen without regard to case.
    ASSERT_TRUE(testsupport::writeFile(dir + "/two.HeIc", heic));
    int width = -1, height = -1;
    tdatabuffer bgr = kelm::loadBitmapDataFromFile((dir + "/two.HeIc").c_str(), &width, &height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    // This loader gives three bytes per pixel with no row padding, so the offsets below multiply
    // by 3 instead of 4.
    ASSERT_EQ(bgr.length, 64 * 48 * 3);
    EXPECT_LE(colourError(bgr.data + (24 * 64 + 10) * 3, RED), 12);
    EXPECT_LE(colourError(bgr.data + (24 * 64 + 54) * 3, BLUE), 12);

    // A HEIC under another name is not sniffed here: stb_image fails.
    ASSERT_TRUE(testsupport::writeFile(dir + "/two.jpg", heic));
    // The width still holds 64 from the load above, so the zero checked next shows that a failed
    // load resets it.
    EXPECT_EQ(kelm::loadBitmapDataFromFile((dir + "/two.jpg").c_str(), &width, &height).length, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(kelm::loadBitmapDataFromFile((dir + "/missing.heic").c_str(), &width, &height).length, 0);
    EXPECT_EQ(kelm::loadBitmapDataFromFile("", &width, &height).length, 0);
}

TEST(HeicExif, BlockOfferedThroughTheEncoderBecomesOneApp1Segment)
{
    std::vector<uint8_t> tiff = tiffWithOrientation(6);
    testsupport::heicExifBlock exif { testsupport::heicExifBlock::EXIF_API, concat(exifHeader(), tiff) };
    std::string heic = testsupport::makeHeic(64, 48, RED, BLUE, exif);
    ASSERT_FALSE(heic.empty());
    int width = 0, height = 0;
    tdatabuffer stream = kelm::getExifFromHeicData(bytesOf(heic), int64_t(heic.size()), &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    size_t n = tiff.size();
    // The APP1 length is big-endian and counts its own two bytes, the six of the Exif header and
    // the TIFF block. With 26 TIFF bytes it is 34, stored as 0x00 0x22.
    std::vector<uint8_t> expected = { 0xFF, 0xD8, 0xFF, 0xE1, uint8_t((n + 8) >> 8), uint8_t((n + 8) & 0xFF) };
    expected = concat(concat(expected, exifHeader()), tiff);
    EXPECT_EQ(vectorOf(stream), expected);

    std::string dir = testsupport::testDir("kelm_heic");
    ASSERT_TRUE(testsupport::writeFile(dir + "/exif.heic", heic));
    // Cleared so that the width checked below must come from the file call and not from the
    // earlier one.
    width = height = 0;
    EXPECT_EQ(vectorOf(kelm::getExifFromHeicFile((dir + "/exif.heic").c_str(), &width, &height)), expected);
    EXPECT_EQ(width, 64);
}

TEST(HeicExif, StoredBlockShapes)
{
    std::vector<uint8_t> tiff = tiffWithOrientation(3);
    // The high length byte can be a plain 0 because 26 + 8 = 34 fits in one byte.
    std::vector<uint8_t> app1 = { 0xFF, 0xE1, 0, uint8_t(tiff.size() + 8) };
    app1 = concat(concat(app1, exifHeader()), tiff);
    // A stored block may begin with a four-byte big-endian offset counted from just after itself
    // to the TIFF header. Offset 10 skips marker (2), length (2) and Exif header (6); offset 6
    // skips the Exif header alone, so the marker and length must be added. Where the bytes do not
    // bear the offset out, the block comes back as it was.
    struct Case {
        const char* what;
        std::vector<uint8_t> block, expected;
    } cases[] = {
        { "already a JPEG stream", concat({ 0xFF, 0xD8 }, app1), concat({ 0xFF, 0xD8 }, app1) },
        { "offset 10 before an APP1 segment", concat({ 0, 0, 0, 10 }, app1), concat({ 0xFF, 0xD8 }, app1) },
        { "offset 6 before Exif", concat(concat({ 0, 0, 0, 6 }, exifHeader()), tiff),
          concat({ 0xFF, 0xD8 }, app1) },
        { "offset 0: unchanged", concat({ 0, 0, 0, 0 }, tiff), concat({ 0, 0, 0, 0 }, tiff) },
        { "offset 10 without APP1: unchanged", concat({ 0, 0, 0, 10, 1, 2 }, tiff),
          concat({ 0, 0, 0, 10, 1, 2 }, tiff) },
    };
    for (const Case& c : cases) {
        bool recognised = false;
        tdatabuffer out = kelm::rewriteHeicExifBlock(c.block.data(), int64_t(c.block.size()), &recognised);
        EXPECT_EQ(vectorOf(out), c.expected) << c.what;

        // The same block is now stored as it is in a real HEIC, so that reading it back must match
        // the direct rewrite. The null size pointers show that a caller may ask for the Exif
        // alone.
        testsupport::heicExifBlock exif { testsupport::heicExifBlock::RAW, c.block };
        std::string heic = testsupport::makeHeic(32, 32, RED, RED, exif);
        tdatabuffer fromFile = kelm::getExifFromHeicData(bytesOf(heic), int64_t(heic.size()), nullptr, nullptr);
        EXPECT_EQ(vectorOf(fromFile), c.expected) << c.what << " (through libheif)";
    }
}

TEST(HeicExif, ABlockTooLongForOneSegmentGivesNothing)
{
    std::vector<uint8_t> block = concat({ 0, 0, 0, 6 }, exifHeader());
    // The block is 65537 bytes. Without the four offset bytes and with two length bytes the
    // segment counts 65537 - 4 + 2 = 65535, the most a 16-bit length can hold. The output adds the
    // start marker and the APP1 marker, four bytes more.
    block.resize(0xFFFF + 2, 0);   // segment length 0xFFFF: still fits
    bool recognised = false;
    EXPECT_EQ(kelm::rewriteHeicExifBlock(block.data(), int64_t(block.size()), &recognised).length, 0xFFFF + 4);
    // One more byte would need a length of 65536, which would wrap to 0 in the field, so an empty
    // buffer is expected.
    block.push_back(0);
    EXPECT_EQ(kelm::rewriteHeicExifBlock(block.data(), int64_t(block.size()), &recognised).length, 0);
}

TEST(HeicExif, NoExifOrNoHeic)
{
    std::string plain = testsupport::makeHeic(32, 16, RED, BLUE);
    int width = 0, height = 0;
    // A picture without Exif still reports its size, so an empty result alone does not mean the
    // HEIC was unreadable.
    EXPECT_EQ(kelm::getExifFromHeicData(bytesOf(plain), int64_t(plain.size()), &width, &height).length, 0);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);

    const std::string junk(100, 'j');
    // Starts from 5 so that the zeros below prove the failing call wrote both sizes.
    width = height = 5;
    EXPECT_EQ(kelm::getExifFromHeicData(bytesOf(junk), int64_t(junk.size()), &width, &height).length, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(kelm::getExifFromHeicFile("/nonexistent/x.heic", &width, &height).length, 0);
}
