#pragma once
// From a file to its thumbnail: the in-memory matrix cache, then the cache
// database, then the decoders; the turned thumbnails of the turned-picture
// comparisons; and the thumbnails the application asks for its lists.
//
// A thumbnail is an 8-bit three-channel B, G, R matrix; empty means none.

#include <atomic>
#include <memory>
#include <unordered_map>
#include <opencv2/core.hpp>
#include "vexolib/core/thumbsize.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/thumbs/tmatcache.h"
#include "zarn_common/tautolock.h"

// Cache modes of readImageMatFromCacheOrFile.
enum {
    MAT_CACHE_ALL = 0,        // matrix cache, cache database, then the file
    MAT_CACHE_ONLY = 1,       // matrix cache and cache database, never the file
    MAT_CACHE_FILE_ONLY = 2,  // the file only; values above 2 act the same
};

// Whether thumbnails and hashes go through the cache database; written only
// by vexo_setUseCacheDb.
extern std::atomic<bool> g_use_cache_db;

// How a thumbnail is read. The defaults are the comparison's read: the
// kThumbEdge square, unturned, through both caches, kept in the matrix
// cache, stretched (no aspect kept), on a shared video decoder lane.
struct tthumbrequest {
    int turnKind { TURN_NONE };
    int thumbWidth { kThumbEdge };
    int thumbHeight { kThumbEdge };
    int cacheMode { MAT_CACHE_ALL };
    bool noCacheInsert { false };
    int thumbOrder { THUMB_ORDER_SYSTEM_FIRST };  // which decoder comes first
    bool keepAspect { false };
    bool exclusiveVideo { false };  // the exclusive video decoder lane
};

// The comparison's read of a thumbnail turned by turnKind, in the thumbnail
// order the application's setting gives.
tthumbrequest compareThumbRequest(int turnKind = TURN_NONE);

// The thumbnail of `item` that `request` describes; srcWidth and srcHeight
// receive the source size (turned too, 0 when none).
cv::Mat readImageMatFromCacheOrFile(const tvexoitem& item, const tthumbrequest& request, int& srcWidth,
                                    int& srcHeight);

// The application's list thumbnails and previews: the file decoded at most
// width x height keeping its aspect, as 24-bit B, G, R rows of *stride bytes
// in a new[] buffer that the caller frees with delete[]. Returns the byte
// count, or 0 (with *pixelWidth and *pixelHeight 0) when there is none.
int64_t vexo_getFileThumb(const char16_t* path, int width, int height, int* pixelWidth, int* pixelHeight, int* stride,
                          uint8_t** pixels);

// The second frame of a video for the comparison (readVideoSecondMatFromFile,
// vexovideoframe.h) through the caches: the second-frame cache in memory,
// then, with the cache database on, its row when the file is still as it was
// grabbed (validity key), else grabbed from the file.
cv::Mat readVideoSecondMatFromCacheOrFile(const char16_t* path, int turnKind, int& width, int& height);
