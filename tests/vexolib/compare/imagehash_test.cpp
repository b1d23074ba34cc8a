/*
 * Checks the two kinds of 128-bit picture hash and the distance between hashes, using pictures
 * built so that the right bits are known beforehand. For the DCT kind, chosen coefficient signs go
 * through the inverse transform into a picture, and the same signs give the expected hash. For the
 * hue-saturation kind, patches of known colours fill a picture and simple block arithmetic gives
 * the bits. The remaining tests cover the working size, refused input and the caller's matrix
 * staying unchanged.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <random>
#include "support/logcapture.h"
#include "vexolib/compare/vexofuns.h"

namespace {

// A 64x64 grey picture (as BGR with equal channels) whose forward DCT has the
// given signs in the top-left 12x12 block: built with the inverse DCT, so the
// expected hash bits come from the chosen signs, not from the code under test.
cv::Mat pictureWithDctSigns(const int signs[12][12])
{
    cv::Mat coefficients = cv::Mat::zeros(64, 64, CV_32F);
    coefficients.at<float>(0, 0) = 128.0f * 64.0f;   // mean 128
    // A coefficient of 20 changes a pixel by at most 20 / 32 = 0.625, so all 143 together by less
    // than 90. Around the mean of 128 this stays inside 0 to 255, and no clipping can disturb the
    // signs.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c)
            if (r || c)
                coefficients.at<float>(r, c) = 20.0f * float(signs[r][c]);
    cv::Mat spatial;
    cv::idct(coefficients, spatial);
    cv::Mat grey8;
    spatial.convertTo(grey8, CV_8U);   // rounds and clips to 0..255
    cv::Mat bgr;
    // Three equal channels give the same grey value again when the hash converts the picture back.
    cv::cvtColor(grey8, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

timagehash hashFromSigns(const int signs[12][12])
{
    timagehash expected;
    // Bits run row by row through the 12 x 12 block and stop at 128 of its 144 places. Bit 127 is
    // row 10, column 7.
    for (int i = 0; i < 128; ++i)
        if (signs[i / 12][i % 12] > 0)
            expected.setBit(i);
    return expected;
}

} // namespace

TEST(ImageHashDct, SignsOfChosenCoefficientsGiveTheBits)
{
    // The fixed seed gives the same 20 sign patterns on each run, so a failing trial can be
    // repeated.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        int signs[12][12];
        for (auto& row : signs)
            for (int& s : row)
                s = (rng() & 1) ? 1 : -1;
        // The first coefficient carries the mean, which is positive here whatever the other signs
        // are, so its bit must be expected as set.
        signs[0][0] = 1;
        cv::Mat picture = pictureWithDctSigns(signs);
        EXPECT_EQ(calculateImageHash(picture, IMAGE_HASH_DCT), hashFromSigns(signs)) << "trial " << trial;
    }
}

TEST(ImageHashDct, TheLastSixteenMaskPositionsNeverReachTheHash)
{
    int signs[12][12];
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c)
            signs[r][c] = ((r * 7 + c * 3) % 5 < 2) ? -1 : 1;
    signs[0][0] = 1;
    timagehash first = calculateImageHash(pictureWithDctSigns(signs), IMAGE_HASH_DCT);
    // Places 128 to 143 are row 10 from column 8 and all of row 11. Flipping them changes the
    // picture but must not change the hash.
    for (int i = 128; i < 144; ++i)
        signs[i / 12][i % 12] = -signs[i / 12][i % 12];
    EXPECT_EQ(calculateImageHash(pictureWithDctSigns(signs), IMAGE_HASH_DCT), first);
}

TEST(ImageHashDct, BlackIsZeroAndAnythingElseSetsBitZero)
{
    EXPECT_TRUE(calculateImageHash(cv::Mat::zeros(64, 64, CV_8UC3), IMAGE_HASH_DCT).isZero());
    cv::Mat dim = cv::Mat::zeros(64, 64, CV_8UC3);
    // One dark red pixel is enough to lift the mean above zero, and with it the first coefficient.
    dim.at<cv::Vec3b>(5, 9) = cv::Vec3b(0, 0, 40);
    EXPECT_TRUE(calculateImageHash(dim, IMAGE_HASH_DCT).testBit(0));
}

TEST(ImageHashDct, WorkSizeRules)
{
    // If either side is above 64, the size is 64 x 64. Otherwise each side is rounded up to an
    // even number of at least 12: 63 x 20 becomes 64 x 20, and 10 x 7 becomes 12 x 12. cv::dct
    // needs even sizes.
    struct Case { int cols, rows, width, height; } cases[] = {
        { 10, 7, 12, 12 }, { 100, 30, 64, 64 }, { 64, 64, 64, 64 }, { 13, 13, 14, 14 },
        { 1, 1, 12, 12 }, { 63, 20, 64, 20 }, { 65, 10, 64, 64 }, { 30, 64, 30, 64 },
        { 64, 66, 64, 64 }, { 40, 11, 40, 12 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageHashWorkSize(c.cols, c.rows), cv::Size(c.width, c.height)) << c.cols << "x" << c.rows;
}

TEST(ImageHashDct, SmallAndOddPicturesAreHashed)
{
    // Seven rows of ten pixels, worked on at 12 x 12. The content is random, so bit 0 is the only
    // one that can be foretold.
    cv::Mat odd(7, 10, CV_8UC3);
    cv::randu(odd, 0, 255);
    EXPECT_TRUE(calculateImageHash(odd, IMAGE_HASH_DCT).testBit(0));
    cv::Mat wide(30, 101, CV_8UC3);
    cv::randu(wide, 0, 255);
    EXPECT_TRUE(calculateImageHash(wide, IMAGE_HASH_DCT).testBit(0));
}

TEST(ImageHash, RefusedInputGivesZero)
{
    cv::Mat bgr(64, 64, CV_8UC3, cv::Scalar(10, 200, 30));
    // Zero is the answer for an empty matrix, an unknown kind and any type other than three 8-bit
    // channels, whichever kind of hash is asked for.
    struct Case { const char* what; cv::Mat image; int kind; } cases[] = {
        { "empty", cv::Mat(), IMAGE_HASH_DCT },
        { "kind 0", bgr, 0 },
        { "kind 3", bgr, 3 },
        { "grey", cv::Mat(64, 64, CV_8UC1, cv::Scalar(90)), IMAGE_HASH_DCT },
        { "bgra", cv::Mat(64, 64, CV_8UC4, cv::Scalar(1, 2, 3, 4)), IMAGE_HASH_HUE_SAT },
        { "float", cv::Mat(64, 64, CV_32FC3, cv::Scalar(1, 2, 3)), IMAGE_HASH_DCT },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(calculateImageHash(c.image, c.kind).isZero()) << c.what;

    testsupport::logCapture log("hash");
    calculateImageHash(cv::Mat(), IMAGE_HASH_DCT);
    EXPECT_TRUE(log.contains("calculateImageHash")) << log.text();
}

TEST(ImageHash, CallerMatrixIsUntouched)
{
    cv::Mat picture(64, 64, CV_8UC3);
    cv::randu(picture, 0, 255);
    // A deep copy is needed: assigning a cv::Mat would share the pixels, and a change made by the
    // hash would show in both.
    cv::Mat copy = picture.clone();
    calculateImageHash(picture, IMAGE_HASH_DCT);
    calculateImageHash(picture, IMAGE_HASH_HUE_SAT);
    EXPECT_EQ(cv::norm(picture, copy, cv::NORM_INF), 0.0);
}

namespace {

struct HsvPatch {
    int hue, saturation, pixels;
};

// A 64x64 picture made of patches of single hue-saturation colours (value 200).
cv::Mat pictureOfPatches(std::initializer_list<HsvPatch> patches)
{
    // The patches are laid end to end in one row of 4096 pixels, which reshape then reads as 64
    // rows of 64.
    cv::Mat hsv(1, 64 * 64, CV_8UC3);
    int at = 0;
    for (const HsvPatch& p : patches)
        for (int i = 0; i < p.pixels; ++i)
            hsv.at<cv::Vec3b>(0, at++) = cv::Vec3b(uchar(p.hue), uchar(p.saturation), 200);
    // The pixel counts of a picture must add up to 4096, since the matrix starts uninitialised and
    // any rest would hold random colours.
    EXPECT_EQ(at, 64 * 64);
    cv::Mat bgr;
    cv::cvtColor(hsv.reshape(3, 64), bgr, cv::COLOR_HSV2BGR);
    return bgr;
}

// Block of a hue-saturation pair: 8x8 bins of 180/128 hue and 2 saturation units.
int blockOf(int hue, int saturation) { return (hue * 128 / 180) / 8 * 16 + (saturation / 2) / 8; }

} // namespace

TEST(ImageHashHueSat, BlocksAboveTheMeanSetTheirBits)
{
    // Worked example: hue 17 gives bin 12 and block row 1, saturation 120 gives bin 60 and block
    // column 7, so the bit is 16 + 7 = 23. Hue 40 with saturation 200 gives 48 + 12 = 60. From hue
    // 90 on the block number is 128 or more, beyond the hash, so that case expects no bits.
    struct Case {
        const char* what;
        cv::Mat picture;
        std::vector<int> bits;
    } cases[] = {
        { "one colour", pictureOfPatches({ { 17, 120, 4096 } }), { blockOf(17, 120) } },
        { "two colours", pictureOfPatches({ { 17, 120, 3700 }, { 40, 200, 396 } }),
          { blockOf(17, 120), blockOf(40, 200) } },
        { "hue 0 low saturation", pictureOfPatches({ { 0, 250, 2048 }, { 5, 8, 2048 } }),
          { blockOf(0, 250), blockOf(5, 8) } },
        { "hues from 90 up", pictureOfPatches({ { 95, 200, 2000 }, { 150, 100, 2096 } }), {} },
        { "grey", pictureOfPatches({ { 0, 0, 4096 } }), { 0 } },
    };
    for (const Case& c : cases) {
        timagehash expected;
        for (int bit : c.bits)
            expected.setBit(bit);
        EXPECT_EQ(calculateImageHash(c.picture, IMAGE_HASH_HUE_SAT), expected) << c.what;
    }
}

TEST(ImageHashHueSat, ARareColourBelowTheThresholdIsLeftOut)
{
    // 1 pixel of 4096: normalised bin 1/4095, while the threshold is
    // 64 * (1 + 1/4095) / 16384, about 1/256.
    timagehash hash = calculateImageHash(pictureOfPatches({ { 17, 120, 4095 }, { 40, 200, 1 } }), IMAGE_HASH_HUE_SAT);
    // Bit 23 alone: the single pixel's bin of about 0.00024 lies far below the threshold of about
    // 0.0039. The 396 pixels in the test above reach 396 / 3700, about 0.107, and do count.
    timagehash expected;
    expected.setBit(blockOf(17, 120));
    EXPECT_EQ(hash, expected);
}

TEST(HammingDistance, CountsDifferingBits)
{
    timagehash a;
    // Each of the two words has 32 bits set, which gives the 64 expected against the empty hash at
    // the end.
    a.words[0] = 0x0123456789abcdefULL;
    a.words[1] = 0xfedcba9876543210ULL;
    timagehash complement;
    complement.words[0] = ~a.words[0];
    complement.words[1] = ~a.words[1];
    timagehash oneOff = a;
    // Flips the highest bit of the second word, so a count that missed the end of the hash would
    // return 0.
    oneOff.words[1] ^= 1ULL << 63;
    EXPECT_EQ(hammingDistance(a, a), 0);
    EXPECT_EQ(hammingDistance(a, complement), 128);
    EXPECT_EQ(hammingDistance(a, oneOff), 1);
    EXPECT_EQ(hammingDistance(timagehash(), a), 64);
}
