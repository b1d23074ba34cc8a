/*
 * These tests cover how an image gets its pixels and what can be done with them afterwards. Pixels
 * come from raw rows, from encoded PNG data, from a named file or from a resource package, and are
 * compared as B, G, R, A bytes read back through pixelBytes. PNG input is made on the spot with
 * OpenCV, so the expected values can be worked out by hand. Further tests cover nine-patch
 * borders, which depend on both the file name and the marker pixels, and moving, converting and
 * scaling the finished data.
 */
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <cmath>
#include <cstring>
#include <vector>
#include "kelm/graphics/imagedecode.h"
#include "gk/matrix.h"
#include "kelm/graphics/timage.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "resfixtures.h"
#include <unistd.h>
#include "support/logcapture.h"
#include "support/testprocess.h"

namespace {

// PNG bytes of a picture given as RGBA pixels, row after row.
std::vector<uint8_t> pngOf(int width, int height, const std::vector<cv::Vec4b>& rgba)
{
    // OpenCV encodes from B, G, R, A, so red and blue change places here. The list must hold width
    // * height pixels; with width 5, entry 7 lands in row 1, column 2.
    cv::Mat bgra(height, width, CV_8UC4);
    for (int i = 0; i < width * height; ++i) {
        const cv::Vec4b& p = rgba[size_t(i)];
        bgra.at<cv::Vec4b>(i / width, i % width) = cv::Vec4b(p[2], p[1], p[0], p[3]);
    }
    std::vector<uint8_t> png;
    cv::imencode(".png", bgra, png);
    return png;
}

// Copies the pixels out, so the result stays valid when the image changes. An image without pixels
// gives an empty vector, so a failed load shows up as a mismatch and not as a crash.
std::vector<uint8_t> pixelBytes(kelm::tImage& image)
{
    int64_t size = 0;
    const uint8_t* pixels = image.getPixels(&size);
    return pixels ? std::vector<uint8_t>(pixels, pixels + size) : std::vector<uint8_t>();
}

kelm::tObjectRef<kelm::tImage> newImage()
{
    return kelm::tObjectRef<kelm::tImage>(new kelm::tImage);
}

} // namespace

TEST(ImagePixels, CreatePixelsFromCopiesRowsAndSwapsWhenAsked)
{
    // Two pixels per row, stride 8 with padding bytes 0xEE.
    const uint8_t rgb[] = { 1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE };
    const uint8_t rgba[] = { 1, 2, 3, 40, 5, 6, 7, 80, 9, 10, 11, 120, 13, 14, 15, 160 };
    // The result has four bytes per pixel and no padding, so the 0xEE bytes must not appear.
    // 24-bit pixels gain an alpha of 255, while 32-bit ones keep theirs and are not premultiplied.
    // The last row may lack its padding: 8 + 6 = 14 bytes are enough for two rows.
    struct Case {
        const char* what;
        const uint8_t* source;
        int64_t size;
        int stride, bits;
        bool swap;
        std::vector<uint8_t> expected;
    } cases[] = {
        { "24 bits", rgb, sizeof rgb, 8, 24, false, { 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255 } },
        { "24 bits swapped", rgb, sizeof rgb, 8, 24, true, { 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255 } },
        { "24 bits, short last row", rgb, 14, 8, 24, false, { 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255 } },
        { "32 bits", rgba, sizeof rgba, 8, 32, false, { 1, 2, 3, 40, 5, 6, 7, 80, 9, 10, 11, 120, 13, 14, 15, 160 } },
        { "32 bits swapped", rgba, sizeof rgba, 8, 32, true, { 3, 2, 1, 40, 7, 6, 5, 80, 11, 10, 9, 120, 15, 14, 13, 160 } },
    };
    for (const Case& c : cases) {
        auto image = newImage();
        ASSERT_TRUE(image->createPixelsFrom(c.source, c.size, 2, 2, c.stride, c.bits, c.swap)) << c.what;
        EXPECT_EQ(image->getWidth(), 2);
        EXPECT_EQ(image->getHeight(), 2);
        EXPECT_EQ(pixelBytes(*image), c.expected) << c.what;
    }
}

TEST(ImagePixels, CreatePixelsFromRefusesBadInput)
{
    std::vector<uint8_t> data(64, 7);
    // The near misses: three 24-bit pixels need 9 bytes against a stride of 8, and 13 bytes are
    // one less than the 8 + 6 needed. In the overflow case the stride matches the row, but 2^30 *
    // 2^30 = 2^60 bytes would become 0 in 32 bits and seem to fit.
    struct Case {
        const char* what;
        int64_t size;
        int width, height, stride, bits;
    } cases[] = {
        { "16 bits", 64, 2, 2, 8, 16 },
        { "8 bits", 64, 2, 2, 8, 8 },
        { "zero width", 64, 0, 2, 8, 24 },
        { "negative height", 64, 2, -1, 8, 24 },
        { "stride below a row", 64, 3, 2, 8, 24 },
        { "negative stride", 64, 2, 2, -8, 24 },
        { "one byte short", 13, 2, 2, 8, 24 },
        { "sizes that overflow 32 bits", 64, 1 << 28, 1 << 30, 1 << 30, 32 },
    };
    for (const Case& c : cases) {
        auto image = newImage();
        // Gives the image a valid 1 x 1 picture first, so that the check below can tell a refusal
        // from a wipe.
        image->createPixelsFrom(data.data(), 64, 1, 1, 4, 32, false);
        EXPECT_FALSE(image->createPixelsFrom(data.data(), c.size, c.width, c.height, c.stride, c.bits, false)) << c.what;
        EXPECT_EQ(image->getWidth(), 1) << c.what << ": the old pixels stay";
    }
    auto image = newImage();
    EXPECT_FALSE(image->createPixelsFrom(nullptr, 64, 2, 2, 8, 24, false));

    // Starts after the loop above, so the messages must come from the two calls that follow.
    testsupport::logCapture log("pixels");
    image->createPixelsFrom(data.data(), 64, 2, 2, 8, 16, false);
    image->createPixelsFrom(data.data(), 13, 2, 2, 8, 24, false);
    EXPECT_TRUE(log.contains("createPixelsFrom,invalid src.pixelbits")) << log.text();
    EXPECT_TRUE(log.contains("createPixelsFrom,invalid datasize.")) << log.text();
}

// Colours are scaled by alpha / 255 and stored as B, G, R, A. With alpha 128, 200 becomes 100, 100
// becomes 50 and 50 becomes 25. Alpha 0 clears the colour, and neither 0 nor 255 counts as
// partial; alpha 1 does.
TEST(ImagePixels, DecodingPremultipliesAndReportsPartialAlpha)
{
    struct Case {
        cv::Vec4b rgba;
        std::vector<uint8_t> bgra;
        bool partly;
    } cases[] = {
        { { 200, 100, 50, 128 }, { 25, 50, 100, 128 }, true },
        { { 200, 100, 50, 0 }, { 0, 0, 0, 0 }, false },
        { { 200, 100, 50, 255 }, { 50, 100, 200, 255 }, false },
        { { 255, 255, 255, 1 }, { 1, 1, 1, 1 }, true },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> png = pngOf(1, 1, { c.rgba });
        auto image = newImage();
        // Starts as the opposite of the expected answer, so a load that never writes the flag
        // fails the test.
        bool partly = !c.partly;
        ASSERT_TRUE(image->loadFromData(png.data(), int64_t(png.size()), &partly));
        EXPECT_EQ(pixelBytes(*image), c.bgra);
        EXPECT_EQ(partly, c.partly);
    }
}

TEST(ImagePixels, ThreeChannelConversionSwapsRedAndBlue)
{
    uint8_t pixels[] = { 1, 2, 3, 4, 5, 6 };
    // Works in place. The result is false because three channels have no alpha that could be
    // partial.
    EXPECT_FALSE(kelm::convertPixelsToPremultipliedBgra(pixels, 2, 1, 3));
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6), (std::vector<uint8_t> { 3, 2, 1, 6, 5, 4 }));
}

namespace {

// 5x5 picture: border markers as given (1 = marked), inside grey.
std::vector<uint8_t> ninePatchPng(const int top[5], const int left[5])
{
    // Row 0 holds the top markers and column 0 the left ones. The corner at index 0 belongs to
    // top[0], so left[0] has no effect. Left markers are red and top ones black, so the centre
    // must be found from either colour.
    std::vector<cv::Vec4b> rgba(25, cv::Vec4b(90, 90, 90, 255));
    for (int i = 0; i < 5; ++i) {
        rgba[size_t(i)] = top[i] ? cv::Vec4b(0, 0, 0, 255) : cv::Vec4b(0, 0, 0, 0);
        if (i)
            rgba[size_t(i * 5)] = left[i] ? cv::Vec4b(255, 0, 0, 255) : cv::Vec4b(0, 0, 0, 0);
    }
    // Clears the right column and the bottom row but leaves the far ends of the marker lines,
    // indexes 4 and 20, as top[4] and left[4] set them.
    for (int i = 1; i < 5; ++i) {
        rgba[size_t(4 + i * 5)] = cv::Vec4b(0, 0, 0, 0);
        rgba[size_t(20 + i)] = cv::Vec4b(0, 0, 0, 0);
    }
    return pngOf(5, 5, rgba);
}

} // namespace

TEST(ImageNinePatch, MarkersGiveTheCentreAndTheBorderIsCut)
{
    // Columns 2 and 3 and row 1 are marked. Cutting the one-pixel border shifts them by one, and
    // the ends are exclusive: columns 1 to 3, rows 0 to 1. The centre is left, top, right, bottom,
    // so { 1, 0, 3, 1 }, in a picture of 3 x 3.
    const int top[5] = { 0, 0, 1, 1, 0 }, left[5] = { 0, 1, 0, 0, 0 };
    std::vector<uint8_t> png = ninePatchPng(top, left);

    auto image = newImage();
    // The folder need not exist, because the data is passed in directly. The name only switches
    // the nine-patch handling on, and the capital letters must not prevent that.
    image->setFileNameUtf8("/nowhere/x.9.PNG");
    ASSERT_TRUE(image->loadFromData(png.data(), int64_t(png.size())));
    EXPECT_EQ(image->getWidth(), 3);
    EXPECT_EQ(image->getHeight(), 3);
    const int32_t* centre = image->getNinePatchCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(std::vector<int32_t>(centre, centre + 4), (std::vector<int32_t> { 1, 0, 3, 1 }));

    // The same bytes under a plain name keep their border, which shows that the markers alone
    // decide nothing.
    auto plain = newImage();
    plain->setFileNameUtf8("/nowhere/x.png");
    ASSERT_TRUE(plain->loadFromData(png.data(), int64_t(png.size())));
    EXPECT_EQ(plain->getWidth(), 5);
    EXPECT_EQ(plain->getNinePatchCentre(), nullptr);
}

TEST(ImageNinePatch, MarkersThatMakeNoCentreLeaveAPlainImage)
{
    // A centre needs a marked stretch in both directions. With one of them missing the border must
    // stay, since cutting it would lose real picture columns and rows.
    struct Case {
        const char* what;
        int top[5], left[5];
    } cases[] = {
        { "no markers", { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } },
        { "top only", { 0, 1, 1, 0, 0 }, { 0, 0, 0, 0, 0 } },
        { "left only", { 0, 0, 0, 0, 0 }, { 0, 1, 1, 1, 0 } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> png = ninePatchPng(c.top, c.left);
        auto image = newImage();
        image->setFileNameUtf8("x.9.png");
        ASSERT_TRUE(image->loadFromData(png.data(), int64_t(png.size()))) << c.what;
        EXPECT_EQ(image->getWidth(), 5) << c.what;
        EXPECT_EQ(image->getNinePatchCentre(), nullptr) << c.what;
    }
}

TEST(ImageNinePatch, AMarkerRunningIntoTheCornerStopsAtTheBorder)
{
    // Both lines run on into index 4, which is part of the border to be cut. The stretches end
    // before it: columns 2 and 3 become 1 to 3, rows 1 to 3 become 0 to 3.
    const int top[5] = { 0, 0, 1, 1, 1 }, left[5] = { 0, 1, 1, 1, 1 };
    std::vector<cv::Vec4b> rgba(25, cv::Vec4b(90, 90, 90, 255));
    for (int i = 0; i < 5; ++i) {
        rgba[size_t(i)] = top[i] ? cv::Vec4b(0, 0, 0, 255) : cv::Vec4b(0, 0, 0, 0);
        rgba[size_t(i * 5)] = left[i] ? cv::Vec4b(0, 0, 0, 255) : cv::Vec4b(0, 0, 0, 0);
    }
    std::vector<uint8_t> png = pngOf(5, 5, rgba);
    auto image = newImage();
    image->setFileNameUtf8("corner.9.png");
    ASSERT_TRUE(image->loadFromData(png.data(), int64_t(png.size())));
    const int32_t* centre = image->getNinePatchCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(std::vector<int32_t>(centre, centre + 4), (std::vector<int32_t> { 1, 0, 3, 3 }));
}

TEST(ImageFile, LoadsOnFirstUseAndAMissingFileFails)
{
    std::string dir = testsupport::testDir("kelm_image");
    std::vector<uint8_t> png = pngOf(2, 1, { { 10, 20, 30, 255 }, { 40, 50, 60, 255 } });
    std::string path = dir + "/two.png";
    ASSERT_TRUE(testsupport::writeFile(path, std::string(png.begin(), png.end())));

    auto image = newImage();
    image->setFileNameUtf8(path.c_str());
    // No load is called here, so asking whether the image is empty must bring the file in by
    // itself.
    EXPECT_FALSE(image->isEmpty());
    EXPECT_EQ(pixelBytes(*image), (std::vector<uint8_t> { 30, 20, 10, 255, 60, 50, 40, 255 }));

    // A name that is not UTF-8 still reaches its file.
    std::string oddName = dir + "/caf\xE9.png";
    ASSERT_TRUE(testsupport::writeFile(oddName, std::string(png.begin(), png.end())));
    auto odd = newImage();
    odd->setFileNameUtf8(oddName.c_str());
    EXPECT_TRUE(odd->load());
    EXPECT_EQ(odd->getWidth(), 2);

    auto missing = newImage();
    missing->setFileNameUtf8((dir + "/missing.png").c_str());
    EXPECT_FALSE(missing->load());
    // A failed load must also leave isEmpty true, and the same holds for an image without a name
    // and for unreadable data.
    EXPECT_TRUE(missing->isEmpty());

    auto unnamed = newImage();
    EXPECT_FALSE(unnamed->load());
    EXPECT_TRUE(unnamed->isEmpty());

    auto garbage = newImage();
    const uint8_t junk[] = "this is not a picture at all";
    EXPECT_FALSE(garbage->loadFromData(junk, sizeof junk));
    EXPECT_TRUE(garbage->isEmpty());
}

TEST(ImageFile, AMissingFileIsLookedForInTheResources)
{
    // The test package holds drawable/icon.png, 2 x 2; no such file exists
    // in the working folder.
    kelm::Resources* app = restest::testPackages();
    // Makes sure no such file lies in the working folder; otherwise the load below could succeed
    // without the resources.
    ASSERT_EQ(::access("drawable/icon.png", F_OK), -1);
    auto fromApp = newImage();
    fromApp->setFileNameUtf8("drawable/icon.png");
    EXPECT_TRUE(fromApp->load());
    EXPECT_EQ(fromApp->getWidth(), 2);
    EXPECT_EQ(fromApp->getHeight(), 2);

    // Through a context: its package is asked.
    kelm::ResContext* context = kelm::ResContextCache::abtainContext(app, nullptr);
    kelm::tObjectRef<kelm::tImage> viaContext(new kelm::tImage(context));
    // Given back before the image loads anything, so the lazy load below cannot lean on the test's
    // own reference.
    context->release();
    viaContext->setFileNameUtf8("drawable/icon.png");
    EXPECT_FALSE(viaContext->isEmpty());
    EXPECT_EQ(viaContext->getWidth(), 2);

    auto nowhere = newImage();
    nowhere->setFileNameUtf8("drawable/no.such.png");
    EXPECT_FALSE(nowhere->load());
}

TEST(ImageData, TakeDataFromMovesEverything)
{
    const uint8_t rgb[] = { 1, 2, 3, 4, 5, 6 };
    auto source = newImage();
    ASSERT_TRUE(source->createPixelsFrom(rgb, 6, 2, 1, 6, 24, false));
    auto target = newImage();
    // The pixels move and are not shared: the source must end up with no pixels and a width of 0.
    target->takeDataFrom(source.get());
    EXPECT_EQ(target->getWidth(), 2);
    EXPECT_EQ(pixelBytes(*target), (std::vector<uint8_t> { 1, 2, 3, 255, 4, 5, 6, 255 }));
    EXPECT_EQ(source->getPixels(), nullptr);
    EXPECT_EQ(source->getWidth(), 0);
}

TEST(ImageData, BgrDataDropsAlpha)
{
    const uint8_t bgra[] = { 1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9 };
    auto image = newImage();
    ASSERT_TRUE(image->createPixelsFrom(bgra, 12, 3, 1, 12, 32, false));
    // Alpha is dropped without undoing any premultiplying, so the colour bytes come out as they
    // went in: 3 pixels * 3 bytes = 9.
    tdatabuffer bgr = image->getBgrData();
    ASSERT_EQ(bgr.length, 9);
    EXPECT_EQ(std::vector<uint8_t>(bgr.data, bgr.data + 9), (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(newImage()->getBgrData().length, 0);
}

TEST(ImageData, ScaledCopies)
{
    // 4x2: left half (10,20,30,255), right half (50,60,70,255).
    std::vector<uint8_t> bgra;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Flat halves make the averages predictable: scaling within one half changes nothing,
            // and only a result pixel that spans both halves mixes them.
            uint8_t base = x < 2 ? 10 : 50;
            bgra.insert(bgra.end(), { base, uint8_t(base + 10), uint8_t(base + 20), 255 });
        }
    auto image = newImage();
    ASSERT_TRUE(image->createPixelsFrom(bgra.data(), int64_t(bgra.size()), 4, 2, 16, 32, false));

    // The copy belongs to the caller, so it goes straight into a reference holder. At half size
    // each result pixel covers a 2 x 2 block inside one half, and both colours survive unmixed.
    kelm::tObjectRef<kelm::tImage> half(image->createScaledCopy(gk::Matrix::makeScale(0.5f, 0.5f)));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->getWidth(), 2);
    EXPECT_EQ(half->getHeight(), 1);
    EXPECT_EQ(pixelBytes(*half), (std::vector<uint8_t> { 10, 20, 30, 255, 50, 60, 70, 255 }));

    // Four columns shrink to one, so both halves are averaged: (10 + 50) / 2 = 30, and likewise 40
    // and 50. The height stays 2, which gives the same pixel twice.
    kelm::tObjectRef<kelm::tImage> squeezed(image->createScaledCopy(gk::Matrix::makeScale(0.25f, 1.0f)));
    ASSERT_TRUE(squeezed);
    EXPECT_EQ(pixelBytes(*squeezed), (std::vector<uint8_t> { 30, 40, 50, 255, 30, 40, 50, 255 }));

    kelm::tObjectRef<kelm::tImage> doubled(image->createScaledCopy(gk::Matrix::makeScale(2.0f, 2.0f)));
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->getWidth(), 8);
    EXPECT_EQ(doubled->getHeight(), 4);
    EXPECT_EQ(pixelBytes(*doubled)[0], 10);
    // Column 7 is the last of the first row. Only the outer ends are checked, since enlarging may
    // blend the colours near the middle.
    EXPECT_EQ(pixelBytes(*doubled)[7 * 4], 50);

    // Sizes that make no picture give null: 4 * 0.1 = 0.4 is less than one pixel, 4e20 is beyond
    // any int, and NaN is no size at all. An empty image has nothing to scale, even at 1:1.
    EXPECT_EQ(image->createScaledCopy(gk::Matrix::makeScale(0.1f, 1.0f)), nullptr);
    EXPECT_EQ(image->createScaledCopy(gk::Matrix::makeScale(1e20f, 1.0f)), nullptr);
    EXPECT_EQ(image->createScaledCopy(gk::Matrix::makeScale(NAN, 1.0f)), nullptr);
    EXPECT_EQ(newImage()->createScaledCopy(gk::Matrix::makeScale(1.0f, 1.0f)), nullptr);
}
