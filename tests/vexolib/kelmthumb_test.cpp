// Thumbnails into the framework's images: only what the caches hold.

#include <gtest/gtest.h>
#include "vexolib/vexokelmthumb.h"
#include "vexolib/thumbs/vexothumbseams.h"

namespace {

// OpenCV takes rows before columns, so the 8 by 6 matrix is an image 6 wide and 8 high.
// Sixteen-bit and empty matrices give a null pointer, while a returned image belongs to the
// caller, who releases it.
TEST(KelmThumb, MatToImageTakesEightBitMatrices)
{
    cv::Mat bgr(8, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    kelm::tImage* image = matToImage(bgr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 6);
    EXPECT_EQ(image->getHeight(), 8);
    image->release();
    EXPECT_EQ(matToImage(cv::Mat(4, 4, CV_16UC3)), nullptr);
    EXPECT_EQ(matToImage(cv::Mat()), nullptr);
}

TEST(KelmThumb, LoadsFromTheCacheOnlyAndDropsOldPixels)
{
    {
        // The block ends before the loads below, so the cache lock is not held while they run.
        tautolock lock(g_mat_cache_lock);
        clearImageMatCache();
        g_mat_cache.emplace(TWideString(u"/k/cached.jpg"),
                            std::unique_ptr<tmatcacheitem>(new tmatcacheitem { TWideString(u"/k/cached.jpg"),
                                cv::Mat(64, 64, CV_8UC3, cv::Scalar(9, 9, 9)), 10, 20, 0 }));
    }
    kelm::tImage image;
    EXPECT_TRUE(loadFileThumbIntoImage(&image, u"/k/cached.jpg"));
    EXPECT_EQ(image.getWidth(), 64);
    // The image still holds the 64 pixel picture; a miss must empty it as well as return false.
    EXPECT_FALSE(loadFileThumbIntoImage(&image, u"/k/never-read.jpg"));
    EXPECT_EQ(image.getWidth(), 0);
    tautolock lock(g_mat_cache_lock);
    clearImageMatCache();
}

} // namespace
