// The system thumbnail road: the JPEG thumbnail of the EXIF block and the
// order in which the decoders take it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "vexolib/thumbfixtures.h"
#include "vexolib/thumbs/vexosystemthumb.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/thumbinputs.h"

using namespace thumbfixtures;

namespace {

const cv::Scalar kBlue(255, 0, 0), kRed(0, 0, 255);

class SystemThumb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run({ "exiftool", "-ver" }), 0) << "exiftool missing";
        setenv("XDG_CACHE_HOME", pathOf("nocache-system").c_str(), 1);
    }

    // A blue picture whose EXIF block carries a red thumbnail of `thumbSize`.
    static std::string pictureWithThumb(const std::string& name, cv::Size picture, cv::Size thumbSize,
                                        int orientation = 1)
    {
        std::string path = writePicture(name, twoColourPicture(picture.width, picture.height, kBlue, kBlue));
        std::string thumb = writePicture(name + ".thumb.jpg",
                                         twoColourPicture(thumbSize.width, thumbSize.height, kRed, kBlue));
        EXPECT_EQ(run({ "exiftool", "-q", "-overwrite_original", "-n", "-Orientation=" + std::to_string(orientation),
                        "-ThumbnailImage<=" + thumb, path }),
                  0);
        return path;
    }
};

TEST_F(SystemThumb, ExifThumbnailIsTakenWhenLargeEnoughAndOfTheSameShape)
{
    std::string path = pictureWithThumb("exifthumb.jpg", cv::Size(1600, 800), cv::Size(160, 80));
    cv::Mat thumb = GetThumbnailEx(wide(path).c_str(), 64);
    ASSERT_FALSE(thumb.empty());
    EXPECT_EQ(thumb.size(), cv::Size(64, 32));
    EXPECT_TRUE(near(thumb.at<cv::Vec3b>(16, 4), kRed));
    EXPECT_TRUE(GetThumbnailEx(wide(path).c_str(), 256).empty()) << "too small for 256";

    std::string barred = pictureWithThumb("barred.jpg", cv::Size(1600, 900), cv::Size(160, 120));
    EXPECT_TRUE(GetThumbnailEx(wide(barred).c_str(), 64).empty()) << "letter-boxed thumbnails are refused";
}

TEST_F(SystemThumb, ExifThumbnailIsTurnedByTheOrientation)
{
    std::string path = pictureWithThumb("turnedthumb.jpg", cv::Size(1600, 800), cv::Size(160, 80), 6);
    cv::Mat thumb = GetThumbnailEx(wide(path).c_str(), 64);
    ASSERT_EQ(thumb.size(), cv::Size(32, 64));
    EXPECT_TRUE(near(thumb.at<cv::Vec3b>(4, 16), kRed)) << "the stored left half is on top";
    EXPECT_TRUE(near(thumb.at<cv::Vec3b>(60, 16), kBlue));
}

// Order 0 takes the system thumbnail (red), order 1 decodes the picture
// (blue), order 2 takes only the system thumbnail. A system thumbnail counts
// only when the media facts give the source size; the mediainfo command says
// independently that this picture's size can be read.
TEST_F(SystemThumb, EachOrderTakesItsDecoderFirst)
{
    std::string path = pictureWithThumb("ordered.jpg", cv::Size(1600, 800), cv::Size(160, 80));
    std::string size;
    ASSERT_EQ(testsupport::runProcess({ "mediainfo", "--Inform=Image;%Width%x%Height%", path }, &size), 0);
    ASSERT_EQ(size, "1600x800\n") << "the mediainfo command reads the picture's size";
    const bool facts = true;
    EXPECT_TRUE(thumbMediaFacts(wide(path).c_str()).valid);
    struct tcase {
        int order;
        bool found;
        cv::Scalar corner;
    } cases[] = { { THUMB_ORDER_SYSTEM_FIRST, true, facts ? kRed : kBlue }, { THUMB_ORDER_SYSTEM_LAST, true, kBlue },
                  { THUMB_ORDER_SYSTEM_ONLY, facts, kRed } };
    for (const tcase& c : cases) {
        cv::Mat mat;
        int width = 0, height = 0;
        ASSERT_EQ(readMatFromFile(wide(path).c_str(), false, mat, width, height, false, 64, 64, c.order, false, false),
                  c.found)
            << c.order;
        if (!c.found)
            continue;
        EXPECT_EQ(mat.size(), cv::Size(64, 64));
        EXPECT_EQ(cv::Size(width, height), cv::Size(1600, 800)) << c.order;
        EXPECT_TRUE(near(mat.at<cv::Vec3b>(32, 4), c.corner)) << c.order;
    }
}

} // namespace
