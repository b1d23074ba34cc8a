/*
 * Tests the reader that finds EXIF and picture size in JPEG, HEIC and PNG data, also when the file
 * is masked by XOR with one byte. The fixture installs the framework's image services before each
 * test and puts empty ones back afterwards, because they are shared by the whole process. Most
 * tests write made-up bytes under a chosen name, load them and compare result, orientation and
 * size. One test takes the services away and shows what can still be read.
 */
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include "support/exifbuilder.h"
#include "support/heicfixture.h"
#include "support/testprocess.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/mediafacts/tkelmexif.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/vexokelmadapter.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

using testsupport::tiffBuilder;

namespace {

const uint8_t GREY[3] = { 120, 120, 120 };

std::string orientationTiff(uint16_t orientation)
{
    tiffBuilder b(false);
    b.add(tiffBuilder::IFD0, 0x0112, 3, { orientation });
    b.addText(tiffBuilder::IFD0, 0x0131, "tester");
    return b.build();
}

// XOR with one mask byte undoes itself, so masking twice gives the input back. With mask 0x5A the
// first JPEG byte 0xFF becomes 0xA5.
std::string masked(std::string bytes, uint8_t mask)
{
    for (char& c : bytes)
        c = char(uint8_t(c) ^ mask);
    return bytes;
}

std::string pngBytes(int width, int height)
{
    std::vector<uint8_t> png;
    // The matrix takes rows first, hence height before width.
    cv::imencode(".png", cv::Mat(height, width, CV_8UC3, cv::Scalar(1, 2, 3)), png);
    return std::string(png.begin(), png.end());
}

uint32_t orientationOf(tkelmexif& exif)
{
    int length = 0;
    const uint8_t* value = exif.getTag(0x0112, &length, EXIF_IFD_0TH);
    // The result stays 0 when the tag is missing or is not a single four-byte number, so 0 stands
    // for no orientation in the tests.
    uint32_t orientation = 0;
    if (value && length == 4)
        memcpy(&orientation, value, 4);
    return orientation;
}

class KelmExif : public ::testing::Test {
protected:
    void SetUp() override
    {
        vexo_useKelmImageServices();
        m_dir = testsupport::testDir("vexolib_kelmexif");
    }
    // A default object replaces the services, so tests that run later do not inherit them.
    void TearDown() override { vexo_setImageServices(tvexoimageservices()); }

    TWideString file(const std::string& name, const std::string& bytes)
    {
        std::string path = m_dir + "/" + name;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return tfileutils::pathWide(path);
    }

    std::string m_dir;
};

} // namespace

TEST_F(KelmExif, FileKinds)
{
    std::string jpeg = testsupport::jpegWithExif(orientationTiff(6));
    testsupport::heicExifBlock exif { testsupport::heicExifBlock::EXIF_API, {} };
    // The block starts with "Exif" and two zeros, followed by the TIFF data.
    std::string exifBlock = std::string("Exif\0\0", 6) + orientationTiff(8);
    exif.bytes.assign(exifBlock.begin(), exifBlock.end());
    std::string heic = testsupport::makeHeic(48, 32, GREY, GREY, exif);
    std::string heicWithout = testsupport::makeHeic(40, 24, GREY, GREY);
    ASSERT_FALSE(heic.empty());

    // The flag says whether EXIF is required. A PNG without it gives 0 when it is and 1 when not,
    // while a HEIC without it gives 0 both times. Content counts more than the name: a HEIC named
    // .jpg and a plain JPEG named .dat are read as what they are. An unmasked PNG reports its size
    // only when EXIF is required, a masked one in both cases.
    struct Case {
        const char* what;
        std::string name, bytes;
        bool required;
        int result;
        uint32_t orientation;
        int width, height;
    } cases[] = {
        { "JPEG", "a.jpg", jpeg, true, 1, 6, 0, 0 },
        { "masked JPEG", "b.dat", masked(jpeg, 0x5A), true, 1, 6, 0, 0 },
        { "plain JPEG named .dat", "c.DAT", jpeg, true, 1, 6, 0, 0 },
        { "HEIC", "d.heic", heic, true, 1, 8, 48, 32 },
        { "HEIC without EXIF", "e.HEIC", heicWithout, true, 0, 0, 40, 24 },
        { "HEIC without EXIF, not required", "e2.heic", heicWithout, false, 0, 0, 40, 24 },
        { "masked HEIC", "f.dat", masked(heic, 0xC3), true, 1, 8, 48, 32 },
        { "HEIC under another name", "g.jpg", heic, true, 1, 8, 48, 32 },
        { "PNG", "h.png", pngBytes(7, 5), true, 0, 0, 7, 5 },
        { "PNG, not required", "i.png", pngBytes(7, 5), false, 1, 0, 0, 0 },
        { "masked PNG", "j.dat", masked(pngBytes(9, 4), 0x01), true, 0, 0, 9, 4 },
        { "masked PNG, not required", "k.dat", masked(pngBytes(9, 4), 0x01), false, 1, 0, 9, 4 },
        { "unknown bytes", "l.dat", std::string(64, 'q'), true, 0, 0, 0, 0 },
        { "empty file", "m.jpg", "", true, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        // A new reader for each case, so that no orientation or size is left from the one before.
        tkelmexif reader;
        TWideString path = file(c.name, c.bytes);
        EXPECT_EQ(reader.load(path.c_str(), c.required), c.result) << c.what;
        EXPECT_EQ(orientationOf(reader), c.orientation) << c.what;
        EXPECT_EQ(reader.getWidth(), c.width) << c.what;
        EXPECT_EQ(reader.getHeight(), c.height) << c.what;
    }
    tkelmexif reader;
    EXPECT_EQ(reader.load(u"/nonexistent/x.jpg", true), 0);
    EXPECT_EQ(reader.load(nullptr, true), 0);
}

TEST_F(KelmExif, LoadFromMemory)
{
    std::string jpeg = testsupport::jpegWithExif(orientationTiff(3));
    tkelmexif reader;
    EXPECT_EQ(reader.loadFromMemory(reinterpret_cast<const uint8_t*>(jpeg.data()), int64_t(jpeg.size()), true), 1);
    EXPECT_EQ(orientationOf(reader), 3u);
    const std::string junk = "no exif here, just words";
    // In memory, missing EXIF gives -1 when it is required, where load gives 0.
    EXPECT_EQ(reader.loadFromMemory(reinterpret_cast<const uint8_t*>(junk.data()), int64_t(junk.size()), true), -1);
    EXPECT_EQ(reader.loadFromMemory(reinterpret_cast<const uint8_t*>(junk.data()), int64_t(junk.size()), false), 1);
    // The same reader held orientation 3 before; a load without EXIF must drop it.
    EXPECT_EQ(orientationOf(reader), 0u);
}

TEST_F(KelmExif, WithoutTheFrameworkServicesHeicAndMaskedFilesAreNotRead)
{
    // Undoes what SetUp installed. A plain JPEG needs no services, but unmasking and HEIC do.
    vexo_setImageServices(tvexoimageservices());
    std::string jpeg = testsupport::jpegWithExif(orientationTiff(6));
    tkelmexif reader;
    EXPECT_EQ(reader.load(file("n.jpg", jpeg).c_str(), true), 1);
    EXPECT_EQ(reader.load(file("o.dat", masked(jpeg, 9)).c_str(), true), 0);
    EXPECT_EQ(reader.load(file("p.heic", testsupport::makeHeic(16, 16, GREY, GREY)).c_str(), true), 0);
}

TEST_F(KelmExif, ReadPictureFileDataUnmasks)
{
    // The long tail makes sure that the whole file is unmasked and not just a first piece of it.
    std::string jpeg = testsupport::jpegWithExif(orientationTiff(1)) + std::string(200000, 'z');
    TAnsiString type;
    tdatabuffer data = readPictureFileData(file("q.dat", masked(jpeg, 0xEE)).c_str(), &type);
    EXPECT_STREQ(type.c_str(), "JPG");
    ASSERT_EQ(data.length, int64_t(jpeg.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data), size_t(data.length)), jpeg);
    // Five bytes that fit no picture type give no data, and the type must be cleared, as it still
    // says "JPG" from the call above.
    EXPECT_EQ(readPictureFileData(file("r.dat", "short").c_str(), &type).length, 0);
    EXPECT_TRUE(type.isEmpty());
}
