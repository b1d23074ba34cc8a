/*
 * Tests getMSSIM, which returns one similarity score per channel in a cv::Scalar, against values
 * worked out without it. ReferenceSsim recomputes the score pixel by pixel with its own window and
 * border code and supplies the expected values for random pictures. Flat pictures are checked by a
 * formula instead, and identical ones against 1. The remaining tests cover refused input, which
 * gives all zeros, and repeated calls on one thread, where the same pair must keep its exact
 * score.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "support/logcapture.h"
#include "vexolib/compare/vexofuns.h"

namespace {

// Reference SSIM written from the published definition with plain loops:
// 11x11 Gaussian window (sigma 1.5), reflect-101 borders, double precision.
class ReferenceSsim {
public:
    // Only the 1-D weights are stored, because the 11x11 window is the product of a row weight and
    // a column weight. Dividing by the sum makes the 121 products add up to 1 as well, which the
    // variance formula in meanOfChannel relies on.
    ReferenceSsim()
    {
        double sum = 0;
        for (int i = 0; i < 11; ++i) {
            m_weights[i] = std::exp(-(i - 5) * (i - 5) / (2 * 1.5 * 1.5));
            sum += m_weights[i];
        }
        for (double& w : m_weights)
            w /= sum;
    }

    // b is indexed with the size of a, so both must have the same rows, columns, and channel
    // layout.
    double meanOfChannel(const cv::Mat& a, const cv::Mat& b, int channel) const
    {
        // These are (0.01 * 255)^2 and (0.03 * 255)^2, the usual SSIM constants for an 8-bit
        // range. They keep the denominator above zero for black or flat pictures.
        const double C1 = 6.5025, C2 = 58.5225;
        int rows = a.rows, cols = a.cols;
        std::vector<double> x(rows * cols), y(rows * cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                x[r * cols + c] = sampleAt(a, r, c, channel);
                y[r * cols + c] = sampleAt(b, r, c, channel);
            }
        double total = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
                for (int i = 0; i < 11; ++i)
                    for (int j = 0; j < 11; ++j) {
                        int rr = reflect(r + i - 5, rows), cc = reflect(c + j - 5, cols);
                        double w = m_weights[i] * m_weights[j];
                        double u = x[rr * cols + cc], v = y[rr * cols + cc];
                        mx += w * u;
                        my += w * v;
                        xx += w * u * u;
                        yy += w * v * v;
                        xy += w * u * v;
                    }
                double sx = xx - mx * mx, sy = yy - my * my, sxy = xy - mx * my;
                total += ((2 * mx * my + C1) * (2 * sxy + C2)) / ((mx * mx + my * my + C1) * (sx + sy + C2));
            }
        return total / (rows * cols);
    }

private:
    // Mirrors without repeating the edge pixel: for n = 64, -1 becomes 1 and 64 becomes 62. It
    // folds only once and the window reaches 5 pixels out, so each side needs at least 6 pixels.
    static int reflect(int i, int n)
    {
        if (i < 0)
            return -i;
        if (i >= n)
            return 2 * n - 2 - i;
        return i;
    }
    static double sampleAt(const cv::Mat& m, int r, int c, int channel)
    {
        return m.depth() == CV_8U ? m.ptr<uchar>(r)[c * m.channels() + channel]
                                  : m.ptr<float>(r)[c * m.channels() + channel];
    }
    double m_weights[11];
};

} // namespace

// Flat pictures have zero variance, so the second SSIM factor is C2 / C2 = 1 and only the mean
// term is left. For 10 against 250 that is 5006.5025 / 62606.5025, about 0.08.
TEST(MSSIM, ConstantPicturesFollowTheClosedForm)
{
    const double C1 = 6.5025;
    struct Case { double a, b; } cases[] = { { 0, 0 }, { 200, 200 }, { 10, 250 }, { 128, 64 }, { 255, 0 } };
    for (const Case& c : cases) {
        cv::Mat a(64, 64, CV_8UC3, cv::Scalar::all(c.a)), b(64, 64, CV_8UC3, cv::Scalar::all(c.b));
        double expected = (2 * c.a * c.b + C1) / (c.a * c.a + c.b * c.b + C1);
        cv::Scalar got = getMSSIM(a, b);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[ch], expected, 1e-4) << c.a << " vs " << c.b;
        EXPECT_EQ(got[3], 0.0);
    }
}

TEST(MSSIM, RandomPicturesAgreeWithTheReference)
{
    ReferenceSsim reference;
    cv::RNG rng(11);
    for (int trial = 0; trial < 4; ++trial) {
        cv::Mat a(64, 64, CV_8UC3), noise(64, 64, CV_8UC3), b;
        rng.fill(a, cv::RNG::UNIFORM, 0, 256);
        // The upper bound is exclusive: trial 0 adds only zeros, so b equals a, and trial 3 adds
        // up to 120. cv::add then saturates at 255.
        rng.fill(noise, cv::RNG::UNIFORM, 0, 40 * trial + 1);
        cv::add(a, noise, b);
        cv::Scalar got = getMSSIM(a, b);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[ch], reference.meanOfChannel(a, b, ch), 1e-4) << "trial " << trial << " channel " << ch;
    }
}

TEST(MSSIM, AnyChannelCountAndDepthThatConverts)
{
    ReferenceSsim reference;
    cv::RNG rng(3);
    cv::Mat a(20, 33, CV_32FC1), b(20, 33, CV_32FC1);
    rng.fill(a, cv::RNG::UNIFORM, 0, 255);
    rng.fill(b, cv::RNG::UNIFORM, 0, 255);
    cv::Scalar got = getMSSIM(a, b);
    EXPECT_NEAR(got[0], reference.meanOfChannel(a, b, 0), 1e-4);
    EXPECT_EQ(got[1], 0.0);
}

TEST(MSSIM, SelfSimilarityIsOne)
{
    cv::Mat a(64, 64, CV_8UC3);
    cv::randu(a, 0, 255);
    cv::Scalar got = getMSSIM(a, a);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(got[ch], 1.0, 1e-5);
}

TEST(MSSIM, RefusedInputGivesZeros)
{
    cv::Mat bgr(64, 64, CV_8UC3, cv::Scalar::all(9));
    cv::Mat five(8, 8, CV_8UC(5));
    // A cv::Scalar holds four values, so five channels are filled through the raw bytes. A newly
    // created Mat is continuous, which makes this 64 * 5 = 320 bytes in a row.
    std::fill(five.data, five.data + five.total() * five.elemSize(), uchar(1));
    struct Case { const char* what; cv::Mat a, b; } cases[] = {
        { "64x64 vs 64x65", bgr, cv::Mat(64, 65, CV_8UC3, cv::Scalar::all(9)) },
        { "rows differ", bgr, cv::Mat(63, 64, CV_8UC3, cv::Scalar::all(9)) },
        { "channels differ", bgr, cv::Mat(64, 64, CV_8UC1, cv::Scalar::all(9)) },
        { "both empty", cv::Mat(), cv::Mat() },
        { "five channels", five, five.clone() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(getMSSIM(c.a, c.b), cv::Scalar()) << c.what;

    testsupport::logCapture log("mssim");
    getMSSIM(bgr, cv::Mat(64, 65, CV_8UC3));
    EXPECT_TRUE(log.contains("getMSSIM:invalid size.")) << log.text();
}

// A thread keeps the matrices of its scores: a score must not depend on the
// shapes scored before it on the same thread.
TEST(MSSIM, ScoreIsTheSameWhateverWasScoredBefore)
{
    cv::RNG rng(5);
    auto randomPair = [&rng](int rows, int cols, int type) {
        std::vector<cv::Mat> pair { cv::Mat(rows, cols, type), cv::Mat(rows, cols, type) };
        for (cv::Mat& m : pair)
            rng.fill(m, cv::RNG::UNIFORM, 0, 255);
        return pair;
    };
    const std::vector<cv::Mat> thumbs = randomPair(64, 64, CV_8UC3);
    const cv::Scalar first = getMSSIM(thumbs[0], thumbs[1]);
    const std::vector<std::vector<cv::Mat>> between = { randomPair(20, 33, CV_32FC1), randomPair(64, 48, CV_8UC4),
                                                        randomPair(7, 9, CV_8UC3), randomPair(64, 64, CV_8UC1) };
    for (const std::vector<cv::Mat>& other : between) {
        getMSSIM(other[0], other[1]);
        // Compared exactly, not within a tolerance: values left from another shape must not change
        // even the last bit.
        EXPECT_EQ(getMSSIM(thumbs[0], thumbs[1]), first) << other[0].rows << "x" << other[0].cols;
    }
    EXPECT_EQ(getMSSIM(thumbs[1], thumbs[0]), first);
}
