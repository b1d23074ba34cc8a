#include "vexolib/compare/vexofuns.h"

#include <cstring>
#include <memory>
#include <vector>
#include <opencv2/imgproc.hpp>
#include "vexolib/core/thumbsize.h"
#include "vexolib/core/vexoimageservices.h"
#include "zarn_common/mdatastream.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace {

const char* const TAG = "vaxi.funs";

// 12x12 low-frequency block; only its first 128 elements reach the hash.
const int DCT_BLOCK = 12;
const int HASH_BITS = 128;

cv::Size evenHashSize(int cols, int rows)
{
    return cv::Size(std::max(12, cols + (cols & 1)), std::max(12, rows + (rows & 1)));
}

cv::Mat resizedLinear(const cv::Mat& source, cv::Size size)
{
    cv::Mat resized;
    cv::resize(source, resized, size, 0, 0, cv::INTER_LINEAR);
    return resized;
}

timagehash dctSignHash(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // Two separate resizes, as the stored hashes were made: an odd or tiny
    // side is fixed first, an oversized picture then goes to the thumbnail's
    // size.
    cv::Size even = evenHashSize(grey.cols, grey.rows);
    if (even != grey.size())
        grey = resizedLinear(grey, even);
    if (grey.cols > kThumbEdge || grey.rows > kThumbEdge)
        grey = resizedLinear(grey, cv::Size(kThumbEdge, kThumbEdge));
    cv::Mat grey32;
    grey.convertTo(grey32, CV_32F, 1, 0);
    cv::Mat coefficients;
    cv::dct(grey32, coefficients, 0);

    timagehash hash;
    for (int i = 0; i < HASH_BITS; ++i) {
        if (coefficients.at<float>(i / DCT_BLOCK, i % DCT_BLOCK) > 0.0f)
            hash.setBit(i);
    }
    return hash;
}

// 128x128 hue-saturation histogram; 8x8 blocks of the upper half (hue bins
// 0..63) against 64 times the mean bin.
timagehash hueSaturationHash(const cv::Mat& bgr)
{
    const int bins = 128, block = 8, blocksPerRow = bins / block;
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    int channels[] = { 0, 1 };
    int histSize[] = { bins, bins };
    float hueRange[] = { 0, 180 }, satRange[] = { 0, 256 };
    const float* ranges[] = { hueRange, satRange };
    cv::Mat hist;
    cv::calcHist(&hsv, 1, channels, cv::Mat(), hist, 2, histSize, ranges, true, false);
    cv::normalize(hist, hist, 0, 1, cv::NORM_MINMAX, -1, cv::Mat());

    float mean = float(cv::mean(hist)[0]);
    float threshold = mean * 8.0f * 8.0f;
    timagehash hash;
    for (int i = 0; i < HASH_BITS; ++i) {
        int row0 = block * (i / blocksPerRow), col0 = block * (i % blocksPerRow);
        float sum = 0.0f;
        for (int r = row0; r < row0 + block; ++r) {
            const float* line = hist.ptr<float>(r);
            for (int c = col0; c < col0 + block; ++c)
                sum += line[c];
        }
        if (sum > threshold)
            hash.setBit(i);
    }
    return hash;
}

} // namespace

cv::Size imageHashWorkSize(int cols, int rows)
{
    cv::Size even = evenHashSize(cols, rows);
    return even.width > kThumbEdge || even.height > kThumbEdge ? cv::Size(kThumbEdge, kThumbEdge) : even;
}

timagehash calculateImageHash(cv::Mat image, int kind)
{
    ZASSERT(!image.empty());
    if (image.empty())
        return timagehash();
    if (kind != IMAGE_HASH_DCT && kind != IMAGE_HASH_HUE_SAT)
        return timagehash();
    // OpenCV raises its error (and throws) on anything but 8-bit BGR; the
    // callers do not expect an exception, so refuse such input here.
    if (image.type() != CV_8UC3 || image.dims != 2) {
        MLOG_E(TAG, "calculateImageHash:invalid type:%d,dims:%d", image.type(), image.dims);
        return timagehash();
    }
    MLOG_SCOPE_T(MLOG_DEBUG, TAG, "calculateImageHash", 20);
    try {
        return kind == IMAGE_HASH_DCT ? dctSignHash(image) : hueSaturationHash(image);
    } catch (const cv::Exception& e) {
        MLOG_E(TAG, "calculateImageHash:opencv failed:%s", e.what());
        return timagehash();
    }
}

namespace {

// The matrices of one score, kept per thread: a search scores hundreds of
// pairs on every worker, and with fresh matrices each score made and freed
// about twenty 16 KB blocks, which queued the workers on the allocator's
// lock. OpenCV writes into a matrix of the right size and type in place, so
// the operations, and the figures, are those of fresh matrices.
struct tmssimscratch {
    cv::Mat i1, i2;
    std::vector<cv::Mat> planes1, planes2;
    cv::Mat i1Sq, i2Sq, i1i2, mu1, mu2, mu1Sq, mu2Sq, mu1mu2, sigma1Sq, sigma2Sq, sigma12;
    cv::Mat t1, t2, numerator, denominator, map;
};

tmssimscratch& mssimScratch()
{
    thread_local tmssimscratch scratch;
    return scratch;
}

// One channel: OpenCV's matrix expressions treat a scalar added to a
// multi-channel matrix as a first-channel value (and warn about it).
double mssimOfPlane(const cv::Mat& i1, const cv::Mat& i2, tmssimscratch& m)
{
    const double C1 = 6.5025, C2 = 58.5225;
    const cv::Size window(11, 11);
    const double sigma = 1.5;

    m.i1Sq = i1.mul(i1);
    m.i2Sq = i2.mul(i2);
    m.i1i2 = i1.mul(i2);
    cv::GaussianBlur(i1, m.mu1, window, sigma);
    cv::GaussianBlur(i2, m.mu2, window, sigma);
    m.mu1Sq = m.mu1.mul(m.mu1);
    m.mu2Sq = m.mu2.mul(m.mu2);
    m.mu1mu2 = m.mu1.mul(m.mu2);

    cv::GaussianBlur(m.i1Sq, m.sigma1Sq, window, sigma);
    m.sigma1Sq -= m.mu1Sq;
    cv::GaussianBlur(m.i2Sq, m.sigma2Sq, window, sigma);
    m.sigma2Sq -= m.mu2Sq;
    cv::GaussianBlur(m.i1i2, m.sigma12, window, sigma);
    m.sigma12 -= m.mu1mu2;

    m.t1 = 2 * m.mu1mu2 + C1;
    m.t2 = 2 * m.sigma12 + C2;
    m.numerator = m.t1.mul(m.t2);
    m.t1 = m.mu1Sq + m.mu2Sq + C1;
    m.t2 = m.sigma1Sq + m.sigma2Sq + C2;
    m.denominator = m.t1.mul(m.t2);
    cv::divide(m.numerator, m.denominator, m.map);
    return cv::mean(m.map)[0];
}

} // namespace

cv::Scalar getMSSIM(const cv::Mat& a, const cv::Mat& b)
{
    if (a.rows != b.rows || a.cols != b.cols) {
        MLOG_E(TAG, "getMSSIM:invalid size.");
        return cv::Scalar();
    }
    // Checked here because OpenCV throws on them after its error callback.
    if (a.empty() || a.dims != 2 || b.dims != 2 || a.channels() != b.channels() || a.channels() > 4) {
        MLOG_E(TAG, "getMSSIM:invalid input:channels %d,%d,empty:%d", a.channels(), b.channels(), int(a.empty()));
        return cv::Scalar();
    }
    try {
        tmssimscratch& m = mssimScratch();
        a.convertTo(m.i1, CV_32F);
        b.convertTo(m.i2, CV_32F);
        cv::split(m.i1, m.planes1);
        cv::split(m.i2, m.planes2);
        cv::Scalar result;
        for (size_t channel = 0; channel < m.planes1.size(); ++channel)
            result[int(channel)] = mssimOfPlane(m.planes1[channel], m.planes2[channel], m);
        return result;
    } catch (const cv::Exception& e) {
        MLOG_E(TAG, "getMSSIM:opencv failed:%s", e.what());
        return cv::Scalar();
    }
}

