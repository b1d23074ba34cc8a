#pragma once
// The thumbnail every comparison works on, and which files have theirs kept.

#include <cstdint>

// A thumbnail is kThumbEdge x kThumbEdge pixels, 8-bit B, G, R; the cache
// database and its thumb files hold thumbnails of this size only.
constexpr int kThumbEdge = 64;

// Files above this many bytes have their thumbnail written to the cache
// database, and so do files whose picture (or video frame) has at least
// kThumbCacheMinPixels pixels: a wallpaper of a few flat colours can be a
// small file and still a long decode. The tidy drops the rows of the others.
constexpr int64_t kThumbCacheMinFileSize = 153600;
constexpr int64_t kThumbCacheMinPixels = 1000000;

inline bool isThumbCachedFile(int64_t fileSize, int srcWidth, int srcHeight)
{
    return fileSize > kThumbCacheMinFileSize || int64_t(srcWidth) * int64_t(srcHeight) >= kThumbCacheMinPixels;
}
