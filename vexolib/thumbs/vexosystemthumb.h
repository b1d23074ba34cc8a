#pragma once
// Linux's stand-ins for the shell's thumbnail cache: the JPEG thumbnail that
// cameras put in the EXIF block, and the freedesktop.org thumbnail cache of
// the desktop (read only: the program never writes it).

#include <cstdint>
#include <string>
#include <vector>
#include <opencv2/core.hpp>

// The system thumbnail of a file at about `size` pixels a side, or an empty
// matrix. Linux: the JPEG thumbnail in the EXIF block, else the desktop's
// thumbnail cache (read only, never written).
cv::Mat GetThumbnailEx(const char16_t* path, int size);

// The embedded EXIF thumbnail of a JPEG file, turned upright by the picture's
// EXIF orientation; empty when there is none, it does not decode, it is
// smaller than `size` on both sides, or its aspect differs from the picture's
// (letter-boxed thumbnails would spoil the comparison).
cv::Mat readExifThumbnail(const char16_t* path, int size);

// The desktop cache's thumbnail of the file, from the smallest cache folder
// that holds thumbnails of at least `size` pixels and only when its
// Thumb::MTime equals the file's; empty otherwise.
cv::Mat readFreedesktopThumbnail(const char16_t* path, int size);

// "file://" and the absolute path with the bytes outside the URI's path
// characters percent-encoded, as the desktop's thumbnailers name files.
std::string freedesktopThumbnailUri(const char* absolutePath);
// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
std::string freedesktopThumbnailRoot();

// The value of a tEXt or uncompressed iTXt chunk of a PNG stream; empty when
// absent.
std::string readPngTextChunk(const std::vector<uint8_t>& png, const char* keyword);

// Turns a picture upright by an EXIF orientation value (1 to 8).
void applyExifOrientation(cv::Mat& mat, int orientation);
