#pragma once
// The picture loader that stands where the original platform's GDI+ loader
// stood: a picture file to a thumbnail of the target size, or a refusal.
//
// JPEG is decoded by OpenCV at 1/2, 1/4 or 1/8 of its size when the target is
// small enough, which is where a first search spends most of its time; GIF
// and PSD by stb_image; HEIC by libheif; the rest by OpenCV. Transparent
// pixels are laid over white, 16-bit samples brought to 8 bits. OpenCV turns a
// JPEG by its EXIF orientation and libheif a HEIC by its own rotation, so the
// result is upright and turned exactly once.

#include <cstdint>
#include <vector>
#include <opencv2/core.hpp>

enum {
    PICTURE_LOADED = 0,
    PICTURE_UNREADABLE = 1,  // not a picture this loader can decode
    PICTURE_TOO_SMALL = 2,   // fewer than 25 pixels, or a side below 5: no thumbnail at all
};

// Decodes `path` and scales it to thumbWidth x thumbHeight (aspect-fitted from
// the source size when keepAspect). srcWidth and srcHeight receive the
// upright source size (also for a refused tiny picture). Never throws.
int loadPictureThumb(const char16_t* path, int thumbWidth, int thumbHeight, bool keepAspect, cv::Mat& thumb,
                     int& srcWidth, int& srcHeight);

// Whether a picture of that size is refused.
bool isTooSmallPicture(int width, int height);

// The whole file; false when it cannot be read.
bool readWholeFile(const char16_t* path, std::vector<uint8_t>& bytes);

// Size in the start-of-frame header of a JPEG stream (as stored, before any
// EXIF orientation); false when there is none. *progressive tells a
// progressive JPEG, which a reduced decode barely speeds up.
bool readJpegHeaderSize(const uint8_t* data, size_t length, int& width, int& height, bool* progressive = nullptr);
// The largest of 8, 4, 2 that keeps both sides of the reduced picture at least
// twice the larger target side; 1 when none does.
int chooseJpegReduction(int width, int height, int thumbWidth, int thumbHeight);

// Decoders of one encoded picture in memory to an 8-bit B, G, R matrix; empty
// on failure.
cv::Mat decodeHeicToBgr(const uint8_t* data, size_t length);
cv::Mat decodeWithStb(const uint8_t* data, size_t length);
// Through OpenCV with every channel and depth kept, then made 8-bit B, G, R.
cv::Mat decodeWithOpenCv(const uint8_t* data, size_t length);

// Any matrix of 1 to 4 channels and any depth to 8-bit B, G, R; an alpha
// channel is laid over white.
cv::Mat toBgr8OverWhite(const cv::Mat& image);

// Shrinks with INTER_AREA, enlarges with INTER_CUBIC.
cv::Mat scaleToSize(const cv::Mat& image, int width, int height);
