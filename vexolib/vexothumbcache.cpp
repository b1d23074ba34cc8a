/*
 * Serves thumbnails from the matrix cache, then the database, then the file, and keeps new ones
 * for later calls. readImageMatFromCacheOrFile runs these steps, turns the matrix if asked and
 * hands it to insertIntoCache, which relieves a full cache. g_mat_cache_lock guards the map and is
 * held only for short steps, never during a decode here. vexo_getFileThumb takes the same road but
 * skips the cache both ways and copies the pixels into a plain buffer.
 */
#include "vexolib/vexothumbcache.h"

#include <cstring>
#include <string_view>
#include <opencv2/imgproc.hpp>
#include "vexolib/tvexodb.h"
#include "vexolib/vexothumbdecoders.h"
#include "vexolib/vexothumbs_impl.h"
#include "vexolib/vexothumbseams.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

tmatcache g_mat_cache;
tcriticalsection g_mat_cache_lock;
std::atomic<bool> g_use_system_thumb { true };
std::atomic<bool> g_use_cache_db { true };

namespace {

const char* const kTag = "vaxi.funs";

// Replaces readMatFromFile when set; null brings readMatFromFile back.
treadmatfromfile s_readStep = nullptr;

TAnsiString ansiText(const char16_t* text) { return TWideString(text).toAnsi(); }

// A full copy of a cached thumbnail, or an empty matrix; under the lock.
bool lookUpCache(const TWideString& key, cv::Mat& mat, int& srcWidth, int& srcHeight)
{
    tautolock lock(g_mat_cache_lock);
    auto found = g_mat_cache.find(key);
    if (found == g_mat_cache.end())
        return false;
    // Cloned, so that a caller may write into the result without changing the entry.
    mat = found->second->mat.clone();
    srcWidth = found->second->srcWidth;
    srcHeight = found->second->srcHeight;
    return true;
}

// The cache is full: with the database on, the marked entries are written out
// and half of the entries dropped. The reload waits for a running dump thread,
// which itself waits for g_mat_cache_lock, so the reload runs without it.
void relieveFullCache()
{
    MLOG(MLOG_INFO, kTag, "%s", "reach max cache...");
    if (!g_use_cache_db)
        return;
    MLOG(MLOG_INFO, kTag, "%s", "reach max cache,I can dump to db...");
    {
        tautolock lock(g_mat_cache_lock);
        dumpCacheToImgdb();
    }
    if (tvexodb* db = tvexodb::singletonInThread())
        tvexodb::updateLoadCache(db, &g_thumbdb_cache, false, nullptr);
    tautolock lock(g_mat_cache_lock);
    // The lock was free during the reload, so the half is counted from the size the cache has now.
    releaseMatCachesHalf();
}

void insertIntoCache(const TWideString& key, const tvexoitem& item, const cv::Mat& mat, int srcWidth, int srcHeight,
                     bool dumpToDb)
{
    bool full = false;
    {
        tautolock lock(g_mat_cache_lock);
        // A full cache does not take this thumbnail; the relief makes room for later ones. With
        // the database off nothing is dropped, and new thumbnails stay uncached.
        full = g_mat_cache.size() >= kMatCacheMaxEntries;
        if (!full) {
            std::unique_ptr<tmatcacheitem> entry(
                new tmatcacheitem { TWideString(item.path), mat, srcHeight, srcWidth, uint8_t(dumpToDb) });
            // Another thread may have decoded the same file in the meantime. Its entry stays and
            // this one is freed.
            if (!g_mat_cache.emplace(key, std::move(entry)).second)
                MLOG(MLOG_VERBOSE, kTag, "readImageMatFromCacheOrFile,file is alread in cache:%s",
                     key.toAnsi().c_str());
        }
    }
    // Called after the lock is released, because relieveFullCache takes it itself and must reload
    // without it.
    if (full)
        relieveFullCache();
}

} // namespace

size_t TWideStringHash::operator()(const TWideString& text) const
{
    // The view hashes the text in place, without building a string for each lookup.
    return std::hash<std::u16string_view>()(std::u16string_view(text.c_str(), size_t(text.length())));
}

void vexo_setReadMatFromFileStep(treadmatfromfile step) { s_readStep = step; }

int thumbOrderFromSetting()
{
    return g_use_system_thumb ? THUMB_ORDER_SYSTEM_FIRST : THUMB_ORDER_SYSTEM_LAST;
}

// The key holds path and turn but not the thumbnail size, so callers that ask for another size
// must neither read nor fill the cache. An unturned key is the bare path.
TWideString makeMatCacheKey(const char16_t* path, int turnKind)
{
    TWideString key(path);
    if (turnKind == TURN_CW)
        key += u".r";
    else if (turnKind == TURN_CCW)
        key += u".nr";
    return key;
}

cv::Mat turnThumbMat(const cv::Mat& mat, int turnKind)
{
    // The result shares its pixels with the argument when there is nothing to turn.
    if (mat.empty() || (turnKind != TURN_CW && turnKind != TURN_CCW))
        return mat;
    cv::Mat turned;
    cv::transpose(mat, turned);
    // Rows 1 2 / 3 4 transpose to 1 3 / 2 4. Mirroring left to right gives 3 1 / 4 2, a clockwise
    // turn; mirroring top to bottom gives 2 4 / 1 3, the other way.
    cv::flip(turned, turned, turnKind == TURN_CW ? 1 : 0);
    return turned;
}

cv::Mat readImageMatFromCacheOrFile(const tvexoitem& item, int turnKind, int thumbWidth, int thumbHeight,
                                    int& srcWidth, int& srcHeight, int cacheMode, bool noCacheInsert,
                                    int thumbOrder, bool keepAspect, bool exclusiveVideo)
{
    srcWidth = srcHeight = 0;
    const char16_t* path = item.pathOrEmpty();
    TWideString key = makeMatCacheKey(path, turnKind);
    MLOG_SCOPE_TF(MLOG_DEBUG, kTag, "readImageMatFromCacheOrFile", 400, "filename:%s", ansiText(path).c_str());
    cv::Mat mat;
    bool fromUnturnedEntry = false, fromDatabase = false;
    if (cacheMode <= MAT_CACHE_ONLY) {
        if (lookUpCache(key, mat, srcWidth, srcHeight))
            return mat;  // the entry holds the turned matrix already
        // A turned thumbnail can be made from the unturned entry, which saves a decode. The matrix
        // and size found here are still unturned.
        if (turnKind == TURN_CW || turnKind == TURN_CCW)
            fromUnturnedEntry = lookUpCache(makeMatCacheKey(path, TURN_NONE), mat, srcWidth, srcHeight);
    }
    // A failed lookup leaves the matrix empty, and that is what lets each next source run.
    if (mat.empty() && cacheMode <= MAT_CACHE_ONLY && g_use_cache_db) {
        if (tvexodb* db = tvexodb::singletonInThread()) {
            mat = db->getThumb(path, thumbWidth, thumbHeight, srcWidth, srcHeight);
            fromDatabase = !mat.empty();
        }
    }
    if (mat.empty() && cacheMode != MAT_CACHE_ONLY)
        (s_readStep ? s_readStep : readMatFromFile)(path, item.kind == 1, mat, srcWidth, srcHeight, keepAspect,
                                                    thumbWidth, thumbHeight, thumbOrder, cacheMode == MAT_CACHE_ALL,
                                                    exclusiveVideo);
    if (mat.empty()) {
        if (cacheMode != MAT_CACHE_ONLY)
            MLOG(MLOG_INFO, kTag, "read file failed:%s", ansiText(path).c_str());
        // A reader may have set a size before it failed; callers get 0 x 0 with the empty matrix.
        srcWidth = srcHeight = 0;
        return cv::Mat();
    }
    if (turnKind == TURN_CW || turnKind == TURN_CCW) {
        mat = turnThumbMat(mat, turnKind);
        // A 1920x1080 source is reported as 1080x1920. The entry stores the swapped size, so a
        // later hit on the turned key needs no swap.
        std::swap(srcWidth, srcHeight);
    }
    // A result turned from a cached entry is not stored, since that entry can give it again. Only
    // an unturned matrix read from a large enough file is marked for the database; one that came
    // from there is not written back.
    if (!noCacheInsert && !fromUnturnedEntry)
        insertIntoCache(key, item, mat, srcWidth, srcHeight,
                        !fromDatabase && turnKind == TURN_NONE && item.size > kMatCacheDumpMinFileSize);
    return mat;
}

// Takes no lock, and neither does releaseMatCachesHalf: the caller holds g_mat_cache_lock.
void clearImageMatCache() { g_mat_cache.clear(); }

void releaseMatCachesHalf()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "releaseMatCachesHalf");
    size_t drop = g_mat_cache.size() / 2;
    // Drops from the front of the map without regard to age or use. Of 5 entries 2 go and 3 stay;
    // a single entry stays.
    for (auto it = g_mat_cache.begin(); drop > 0 && it != g_mat_cache.end(); --drop)
        it = g_mat_cache.erase(it);
}

// Returns the byte count, or 0 on failure. On success the caller owns the buffer, which came from
// new[]. After a failed read stride and pixels are left untouched, so test the result first.
int64_t vexo_getFileThumb(const char16_t* path, int width, int height, int* pixelWidth, int* pixelHeight, int* stride,
                          uint8_t** pixels)
{
    tvexoitem item(thumbFileSize(path), 0, path, thumbIsVideoFile(path) ? 1 : 0);
    int srcWidth = 0, srcHeight = 0;
    // Reads the file at the caller's own size and inserts nothing, since the cache key could not
    // tell this size from the comparison's.
    cv::Mat mat = readImageMatFromCacheOrFile(item, TURN_NONE, width, height, srcWidth, srcHeight,
                                              MAT_CACHE_FILE_ONLY, true, THUMB_ORDER_SYSTEM_FIRST, true, true);
    *pixelWidth = *pixelHeight = 0;
    if (mat.empty())
        return 0;
    const char16_t* shownPath = item.pathOrEmpty();
    tthumbmediafacts facts = thumbMediaFacts(shownPath);
    MLOG(MLOG_VERBOSE, kTag, "mat.size:%d,%d,%s", mat.cols, mat.rows, ansiText(shownPath).c_str());
    if (facts.valid && facts.aspectRatio > 0) {
        // Pixels that are not square (anamorphic video): shown at the display
        // aspect ratio.
        int expected = int(float(mat.rows) * facts.aspectRatio);
        // At 100 rows and a ratio of 1.5, 150 columns are expected: 125 is refitted, while 146 is
        // close enough to stay.
        if (std::abs(mat.cols - expected) > 5) {
            cv::Size fitted = aspectFitSize(expected, mat.rows, width, height);
            if (fitted.width > 0 && fitted.height > 0) {
                cv::Mat resized;
                cv::resize(mat, resized, fitted, 0, 0, cv::INTER_LINEAR);
                mat = resized;
            }
            MLOG(MLOG_VERBOSE, kTag, "mat.size:%d,%d->%d,%d,%s", mat.cols, mat.rows, fitted.width, fitted.height,
                 ansiText(shownPath).c_str());
        }
    }
    if (mat.depth() != CV_8U) {
        *stride = 0;
        *pixels = nullptr;
        return 0;
    }
    // 64-bit: a 30000 x 30000 picture asked at its own size is 2.7 GB.
    size_t rowBytes = size_t(mat.cols) * mat.elemSize();
    size_t total = rowBytes * size_t(mat.rows);
    uint8_t* buffer = new uint8_t[total];
    // Packs the rows without padding, so the stride equals the row's bytes: 200 x 150 at 3 bytes a
    // pixel gives stride 600 and 90000 bytes in all.
    for (int row = 0; row < mat.rows; ++row)
        memcpy(buffer + size_t(row) * rowBytes, mat.ptr(row), rowBytes);
    *pixelWidth = mat.cols;
    *pixelHeight = mat.rows;
    *stride = int(rowBytes);
    *pixels = buffer;
    return int64_t(total);
}
