/*
 * Checks detectFileTypeByMagic() on headers that are encoded by OpenCV, built by a helper or
 * written out by hand. The first test takes the system's file command as the reference, so that
 * program must be installed. The second hides the same headers under XOR masks and expects both
 * the type and the mask back. The third pins brands, short lengths and input that has no type.
 */
#include <gtest/gtest.h>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include "kelm/graphics/filetypemagic.h"
#include "support/heicfixture.h"
#include "support/testprocess.h"

namespace {

struct sample {
    std::string name;
    std::string bytes;
};

// The extension selects OpenCV's encoder. An encoder that produced next to nothing would be caught
// by the length assertion in the first test.
std::string encoded(const char* extension)
{
    cv::Mat picture(16, 16, CV_8UC3, cv::Scalar(30, 90, 200));
    std::vector<uint8_t> bytes;
    cv::imencode(extension, picture, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Fills up to 64 bytes with zeros, so short hand-written headers pass the detector's minimum
// length. Longer input keeps its full length.
std::string padded(std::string header)
{
    header.resize(std::max<size_t>(header.size(), 64), '\0');
    return header;
}

// An MP4-style box: a big-endian size that counts its own 8 header bytes, then the type and the
// body. "ftyp" with the body "heix" has the size 12, stored as 00 00 00 0C.
std::string box(const std::string& type, const std::string& body)
{
    uint32_t size = uint32_t(8 + body.size());
    std::string out = { char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
    return out + type + body;
}

std::vector<sample> realHeaders()
{
    const uint8_t grey[3] = { 128, 128, 128 };
    std::string zero4("\0\0\0\0", 4);
    // Literals with zero bytes inside carry an explicit length, because a std::string made from a
    // bare literal ends at the first zero. A changed literal needs its number changed too: the
    // big-endian TIFF start is 10 bytes long.
    return {
        { "jpeg", encoded(".jpg") },
        { "png", encoded(".png") },
        { "bmp", encoded(".bmp") },
        { "tiff little-endian", encoded(".tiff") },
        { "tiff big-endian", padded(std::string("MM\0*\0\0\0\x08\0\0", 10)) },
        { "gif", padded(std::string("GIF89a\x10\0\x10\0\x80\0\0", 13)) },
        { "heic", testsupport::makeHeic(16, 16, grey, grey) },
        { "mp4", padded(box("ftyp", "isom" + std::string("\0\0\x02\0", 4) + "isomiso2mp41") + box("free", "")) },
        { "mov", padded(box("ftyp", "qt  " + std::string("\0\0\x02\0", 4) + "qt  ") + box("wide", "")) },
        { "avi", padded(std::string("RIFF\x24\0\0\0AVI LIST\x10\0\0\0hdrlavih", 28)) },
        { "text", "plain words that no signature matches, long enough\n" },
    };
}

// `file --mime-type` answers mapped to the type names.
const char* typeOfMime(const std::string& mime)
{
    static const std::map<std::string, const char*> names = {
        { "image/jpeg", "JPG" }, { "image/png", "PNG" }, { "image/gif", "GIF" }, { "image/bmp", "BMP" },
        { "image/x-ms-bmp", "BMP" }, { "image/tiff", "TIF" }, { "image/heic", "HEIC" }, { "video/mp4", "MP4" },
        { "video/quicktime", "MOV" }, { "video/x-msvideo", "AVI" },
    };
    auto it = names.find(mime);
    // Null stands for a MIME type without a name here, such as that of plain text, and matches the
    // detector's null for no type.
    return it == names.end() ? nullptr : it->second;
}

// Makes types comparable as strings: EXPECT_EQ on two char pointers would compare addresses, and a
// null could not be turned into a std::string.
std::string text(const char* type) { return type ? type : "(none)"; }

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

} // namespace

TEST(FileTypeMagic, AgreesWithFileOnRealHeaders)
{
    ASSERT_TRUE(testsupport::haveProgram("file")) << "the file command is not installed";
    std::string dir = testsupport::testDir("kelm_magic");
    for (const sample& s : realHeaders()) {
        // 20 bytes is the least the detector works with, as the last test shows with 19 and 20.
        ASSERT_GE(s.bytes.size(), 20u) << s.name;
        std::string path = dir + "/sample.bin";
        ASSERT_TRUE(testsupport::writeFile(path, s.bytes));
        std::string mime;
        ASSERT_EQ(testsupport::runProcess({ "file", "--mime-type", "-b", path }, &mime), 0);
        // Drops the newline that ends the command's output. Were there nothing but newlines, npos
        // + 1 would wrap to 0 and the whole string be erased.
        mime.erase(mime.find_last_not_of("\n") + 1);
        // Starts at a value other than the expected 0, so the check below proves that the unmasked
        // mode writes the key.
        uint8_t key = 99;
        EXPECT_EQ(text(kelm::detectFileTypeByMagic(bytesOf(s.bytes), int64_t(s.bytes.size()), false, &key)),
                  text(typeOfMime(mime)))
            << s.name << " is " << mime;
        EXPECT_EQ(key, 0);
    }
}

TEST(FileTypeMagic, MaskedModeFindsEveryMask)
{
    for (const sample& s : realHeaders()) {
        const char* plain = kelm::detectFileTypeByMagic(bytesOf(s.bytes), int64_t(s.bytes.size()), false);
        // The text sample has no type to find again under a mask.
        if (!plain)
            continue;
        // Covers the full range of a byte. Mask 0 leaves the header as it is and must be reported
        // as key 0.
        for (int mask = 0; mask < 256; ++mask) {
            // Passes just the first 20 bytes, so type and mask must be found from those alone.
            std::string masked = s.bytes.substr(0, 20);
            for (char& c : masked)
                c = char(uint8_t(c) ^ mask);
            uint8_t key = 0;
            const char* type = kelm::detectFileTypeByMagic(bytesOf(masked), 20, true, &key);
            ASSERT_EQ(text(type), text(plain)) << s.name << " mask " << mask;
            ASSERT_EQ(key, mask) << s.name;
        }
    }
}

TEST(FileTypeMagic, BrandsShortBuffersAndUnknowns)
{
    // Among the "ftyp" rows, "qt  " and "heic" get types of their own, while the "heix" and "mif1"
    // brands are reported as MP4.
    struct Case {
        const char* what;
        std::string bytes;
        const char* plain;
    } cases[] = {
        { "heix brand", padded(box("ftyp", "heix")), "MP4" },
        { "mif1 brand", padded(box("ftyp", "mif1")), "MP4" },
        { "qt brand", padded(box("ftyp", "qt  ")), "MOV" },
        { "heic brand", padded(box("ftyp", "heic")), "HEIC" },
        { "RIFF WAVE", padded("RIFF\x10\0\0\0WAVE"), "AVI" },
        { "JPEG start", padded("\xFF\xD8\xFF\xE0"), "JPG" },
        { "zeros", std::string(32, '\0'), nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(kelm::detectFileTypeByMagic(bytesOf(c.bytes), int64_t(c.bytes.size()), false)), text(c.plain))
            << c.what;

    std::string jpeg = padded("\xFF\xD8\xFF\xE0");
    uint8_t key = 7;
    // The buffer holds 64 bytes; it is the length argument of 19 that makes both modes refuse. The
    // key ends at 0 instead of keeping its 7.
    EXPECT_EQ(kelm::detectFileTypeByMagic(bytesOf(jpeg), 19, false, &key), nullptr);
    EXPECT_EQ(kelm::detectFileTypeByMagic(bytesOf(jpeg), 19, true, &key), nullptr);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(kelm::detectFileTypeByMagic(nullptr, 100, true, &key), nullptr);
    EXPECT_STREQ(kelm::detectFileTypeByMagic(bytesOf(jpeg), 20, false), "JPG");
}
