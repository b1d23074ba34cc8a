#pragma once
// The rules of a pair's score, each on its own (compareImage, in
// search/compareimage.h, applies them to two thumbnails), and the two
// identity tests: byte-identical files and identical thumbnails.

#include <opencv2/core.hpp>

// Both files open, have the same size and the same bytes.
bool isSameFileData(const char16_t* pathA, const char16_t* pathB);
// Both empty, or the same shape and type with equal pixel bytes.
bool isSameMat(const cv::Mat& a, const cv::Mat& b);

// The steps of the score, one rule each, for compareImage and its tests.
namespace vexoscore {
// SSIM (channel 0) to the score D, rounded as the stored scores were.
int fromSsim(double ssim);
// D x 0.8 when the aspect ratios (x1000, truncated) differ by more than 5;
// no change when a size is unknown (0).
int aspectRule(int d, int widthA, int heightA, int widthB, int heightB);
// Second frames' SSIM x 100: above 85 raises, below 15 and 10 lower; capped at 995.
int secondFrameRule(int d, float secondSsimPercent);
// Difference of the durations in ms: above 10 s lowers, below 1 s and 10 ms
// raise; capped at 999.
int durationRule(int d, int durationDifferenceMs);
} // namespace vexoscore
