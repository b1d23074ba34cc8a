#pragma once
// The thumbnail matrix cache (file -> 64x64 thumbnail in memory, keyed by
// path and turn), the turn kinds and the thumbnail orders: what the
// decoders, the video frames and the cache database share.
//
// A thumbnail is an 8-bit three-channel B, G, R matrix; empty means none.

#include <atomic>
#include <memory>
#include <unordered_map>
#include <opencv2/core.hpp>
#include "vexolib/thumbs/tmatcacheitem.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/twidestring.h"

// Turn kinds of a thumbnail read.
enum {
    TURN_NONE = 0,
    TURN_CCW = 1,  // 90 degrees counter-clockwise; key suffix ".nr"
    TURN_CW = 2,   // 90 degrees clockwise; key suffix ".r"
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

// The thumbnail matrix cache: key = path + turn suffix (exact, case-sensitive).
// g_mat_cache_lock guards every look-up, insertion and removal; it is never
// held while decoding (lock order: vexolib/README.md).
extern tmatcache g_mat_cache;
extern tcriticalsection g_mat_cache_lock;

// The application's "useThumb" setting; callers in the search pass thumbnail
// order 0 when it is set and 1 when not. Written by the application while
// the cache dump and tidy threads read it.
extern std::atomic<bool> g_use_system_thumb;
int thumbOrderFromSetting();

TWideString makeMatCacheKey(const char16_t* path, int turnKind);

// The file's size and write time (FILETIME units) as they are now, a link
// followed; false when it cannot be read.
bool currentFileFacts(const char16_t* path, int64_t& size, uint64_t& time);
// A full copy of the entry of `key` made from the file at this size and
// write time; false (a miss) when there is none or it is stale. Takes `lock`.
bool lookUpMatCache(tmatcache& cache, tcriticalsection& lock, const TWideString& key, int64_t size, uint64_t time,
                    cv::Mat& mat, int& srcWidth, int& srcHeight);
// Adds the entry, or replaces a stale one of the same key; the caller holds
// `lock`, the cache's.
void storeMatCacheEntryNoLock(tmatcache& cache, tcriticalsection& lock, const TWideString& key,
                              std::unique_ptr<tmatcacheitem> entry, const char* caller);

// A copy of `mat` turned by turnKind (the input is never changed); kinds
// other than 1 and 2, and an empty matrix, give the matrix itself.
cv::Mat turnThumbMat(const cv::Mat& mat, int turnKind);

// Both expect the caller to hold g_mat_cache_lock (also at shut-down).
void clearImageMatCache();
void releaseMatCachesHalf();
