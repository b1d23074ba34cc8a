// A chat application's byte-masked ".dat" pictures: recognised only inside
// its folders, decoded by the program's own decoders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "vexolib/thumbfixtures.h"
#include "vexolib/vexokelmadapter.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/thumbs/vexothumbdecoders.h"

using namespace thumbfixtures;

namespace {

const uint8_t kMask = 0x5A;
const cv::Scalar kBlue(255, 0, 0), kRed(0, 0, 255);

// Stores the same masked JPEG in two places, so that the two files differ only in their folder.
// XOR with one byte is its own inverse: 0xFF becomes 0xA5 under 0x5A, and a second XOR restores
// 0xFF.
class MaskedDat : public ::testing::Test {
protected:
    void SetUp() override
    {
        vexo_useKelmImageServices();
        setenv("XDG_CACHE_HOME", pathOf("nocache-dat").c_str(), 1);
        std::vector<uint8_t> jpeg = readBytes(writePicture("masked-source.jpg", twoColourPicture(200, 100, kBlue, kRed)));
        for (uint8_t& byte : jpeg)
            byte ^= kMask;
        std::string storage = pathOf("Chat/FileStorage");
        // mkdir makes one level at a time, so the parent comes first. SetUp runs before each test,
        // and when the folders already exist these calls fail without harm.
        mkdir(pathOf("Chat").c_str(), 0755);
        mkdir(storage.c_str(), 0755);
        mkdir(pathOf("Elsewhere").c_str(), 0755);
        m_inside = storage + "/photo.dat";
        m_outside = pathOf("Elsewhere/photo.dat");
        writeBytes(m_inside, jpeg);
        writeBytes(m_outside, jpeg);
    }

    std::string m_inside, m_outside;
};

TEST_F(MaskedDat, RecognisedOnlyInsideTheApplicationsFolders)
{
    uint8_t mask = 0;
    const char* type = isWeChatDatFile(wide(m_inside).c_str(), &mask);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type, "JPG");
    EXPECT_EQ(mask, kMask);
    mask = 7;
    EXPECT_EQ(isWeChatDatFile(wide(m_outside).c_str(), &mask), nullptr);
    // A folder word inside a longer folder name does not count.
    std::string lookalike = pathOf("MyFileStorage");
    mkdir(lookalike.c_str(), 0755);
    // The bytes are those of the recognised file, so only the folder name can cause the refusal.
    writeBytes(lookalike + "/photo.dat", readBytes(m_inside));
    EXPECT_EQ(isWeChatDatFile(wide(lookalike + "/photo.dat").c_str(), &mask), nullptr);
}

TEST_F(MaskedDat, OwnDecoderUnmasksWhereverTheFileIs)
{
    for (const std::string& path : { m_inside, m_outside }) {
        cv::Mat mat;
        ASSERT_TRUE(loadFileDataAsMat(mat, wide(path).c_str())) << path;
        ASSERT_EQ(mat.size(), cv::Size(200, 100)) << path;
        // Samples 10 pixels from either side, away from the colour change between them, where JPEG
        // compression blends the colours; near allows for the remaining loss.
        EXPECT_TRUE(near(mat.at<cv::Vec3b>(50, 10), kBlue)) << path;
        EXPECT_TRUE(near(mat.at<cv::Vec3b>(50, 190), kRed)) << path;
    }
}

TEST_F(MaskedDat, EveryOrderReadsTheMaskedPicture)
{
    for (int order : { THUMB_ORDER_SYSTEM_FIRST, THUMB_ORDER_SYSTEM_LAST }) {
        cv::Mat mat;
        int width = 0, height = 0;
        ASSERT_TRUE(readMatFromFile(wide(m_inside).c_str(), false, mat, width, height, false, 64, 64, order, false,
                                    false))
            << order;
        // The thumbnail is a 64x64 square although the picture is 200x100, while width and height
        // report the source size, not the thumbnail's.
        EXPECT_EQ(mat.size(), cv::Size(64, 64));
        EXPECT_EQ(cv::Size(width, height), cv::Size(200, 100));
    }
}

} // namespace
