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
#include "vexolib/tmatcacheitem.h"
#include "vexolib/tvexoitem.h"
#include "zarn_common/tautolock.h"

// Turn kinds of a thumbnail read.
enum {
    TURN_NONE = 0,
    TURN_CCW = 1,  // 90 degrees counter-clockwise; key suffix ".nr"
    TURN_CW = 2,   // 90 degrees clockwise; key suffix ".r"
};

// Cache modes of readImageMatFromCacheOrFile.
enum {
    MAT_CACHE_ALL = 0,        // matrix cache, cache database, then the file
    MAT_CACHE_ONLY = 1,       // matrix cache and cache database, never the file
    MAT_CACHE_FILE_ONLY = 2,  // the file only; values above 2 act the same
};

// Thumbnail orders (which decoder comes first, see vexothumbdecoders.h).
enum {
    THUMB_ORDER_SYSTEM_FIRST = 0,
    THUMB_ORDER_SYSTEM_LAST = 1,
    THUMB_ORDER_SYSTEM_ONLY = 2,
};

struct TWideStringHash {
    size_t operator()(const TWideString& text) const;
};
typedef std::unordered_map<TWideString, std::unique_ptr<tmatcacheitem>, TWideStringHash> tmatcache;

// At this many entries no thumbnail is added any more.
constexpr size_t kMatCacheMaxEntries = 0x7FFF0000;
// Thumbnails of files up to this size are not written to the cache database.
constexpr int64_t kMatCacheDumpMinFileSize = 153600;

// The thumbnail matrix cache: key = path + turn suffix (exact, case-sensitive).
// g_mat_cache_lock guards every look-up, insertion and removal; it is never
// held while decoding. Lock order: g_mat_cache_lock before the media-facts
// cache lock.
extern tmatcache g_mat_cache;
extern tcriticalsection g_mat_cache_lock;

// The application's "useThumb" setting; callers in the search pass thumbnail
// order 0 when it is set and 1 when not. Written by the application while
// the cache dump and tidy threads read it.
extern std::atomic<bool> g_use_system_thumb;
int thumbOrderFromSetting();

// Whether thumbnails and hashes go through the cache database; written only
// by vexo_setUseCacheDb.
extern std::atomic<bool> g_use_cache_db;

TWideString makeMatCacheKey(const char16_t* path, int turnKind);

// A copy of `mat` turned by turnKind (the input is never changed); kinds
// other than 1 and 2, and an empty matrix, give the matrix itself.
cv::Mat turnThumbMat(const cv::Mat& mat, int turnKind);

// The thumbnail of `item` at thumbWidth x thumbHeight, turned by turnKind;
// srcWidth and srcHeight receive the source size (turned too, 0 when none).
cv::Mat readImageMatFromCacheOrFile(const tvexoitem& item, int turnKind, int thumbWidth, int thumbHeight,
                                    int& srcWidth, int& srcHeight, int cacheMode, bool noCacheInsert,
                                    int thumbOrder, bool keepAspect, bool exclusiveVideo);

// Both with g_mat_cache_lock held by the caller (or at shut-down).
void clearImageMatCache();
void releaseMatCachesHalf();

// The application's list thumbnails and previews: the file decoded at most
// width x height keeping its aspect, as 24-bit B, G, R rows of *stride bytes
// in a new[] buffer that the caller frees with delete[]. Returns the byte
// count, or 0 (with *pixelWidth and *pixelHeight 0) when there is none.
int64_t vexo_getFileThumb(const char16_t* path, int width, int height, int* pixelWidth, int* pixelHeight, int* stride,
                          uint8_t** pixels);
