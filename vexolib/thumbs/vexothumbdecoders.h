#pragma once
// The thumbnail decoders: a file to a thumbnail of the requested size, trying
// the decoders in the order the thumbnail order gives, with fall-backs.
//
// Thumbnail order: 0 = for pictures the system thumbnail first, then the
// picture loader, then the program's own decoders and cv::imread; 1 = the
// own decoders and cv::imread first, the system thumbnail as the last
// resort; 2 = the system thumbnail only. Videos always take the frame road.

#include <cstdint>
#include <opencv2/core.hpp>

// Decodes one file into `mat` at thumbWidth x thumbHeight (aspect-fitted from
// the source size when keepAspect; the source size when a side is 0 or less).
// Returns whether a thumbnail was made; srcWidth and srcHeight receive the
// source size. useMatCache lets the video road take an unturned cached
// thumbnail. Never throws.
bool readMatFromFile(const char16_t* path, bool isVideo, cv::Mat& mat, int& srcWidth, int& srcHeight,
                     bool keepAspect, int thumbWidth, int thumbHeight, int thumbOrder, bool useMatCache,
                     bool exclusiveVideo);

// The program's own decoding of a picture at full size (8-bit B, G, R):
// masked ".dat" pictures, HEIC and what stb_image reads. True also when the
// matrix stays empty, except for an unreadable ".dat".
bool loadFileDataAsMat(cv::Mat& mat, const char16_t* path);

// From the file's media facts: the rotation in degrees (0 when unknown), and
// whether the video is interlaced.
int getFileRotation(const char16_t* path);
bool isInterlacedVideo(const char16_t* path);

// W x H fitted into a box of w x h keeping the aspect, integer arithmetic.
cv::Size aspectFitSize(int W, int H, int w, int h);

// Turns a picture by a rotation in degrees (0, 90, 180, 270, -90); other
// values leave it and are logged.
void rotatePictureByDegrees(cv::Mat& mat, int degrees);
