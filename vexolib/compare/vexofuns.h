#pragma once
// The pure picture measures of the comparison library: the 128-bit hashes and
// the structural similarity. Stateless; safe on any thread.

#include <opencv2/core.hpp>
#include "vexolib/core/timagehash.h"

enum {
    IMAGE_HASH_DCT = 1,       // the search hash
    IMAGE_HASH_HUE_SAT = 2,   // stored only
};

// `image` must be 8-bit BGR (callers pass the 64x64 thumbnail). Any other
// input, and any kind other than the two above, gives the zero hash.
timagehash calculateImageHash(cv::Mat image, int kind);

// Mean SSIM per channel (B, G, R, -); channels a matrix lacks are 0. Both
// matrices need the same size and channel count; otherwise four zeros.
cv::Scalar getMSSIM(const cv::Mat& a, const cv::Mat& b);

// Size the grey picture is brought to before the DCT of the search hash:
// both sides even and at least 12, then 64x64 when either side exceeds 64.
cv::Size imageHashWorkSize(int cols, int rows);
