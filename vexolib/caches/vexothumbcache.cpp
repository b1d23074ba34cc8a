/*
 * Finds a thumbnail in the matrix cache, then the database, then the file, and keeps what it found
 * for the next request. Entries carry the file size and time they were read with, from which their
 * validity key is made. Fresh decodes are marked for the database and written later by
 * dumpCacheToImgdb, either in a requested dump or when the matrix cache is full. List thumbnails
 * use the same reader with the caches switched off, and second video frames have a separate cache
 * with its own lock.
 */
#include "vexolib/caches/vexothumbcache.h"

#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <opencv2/imgproc.hpp>
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/core/thumbsize.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/thumbinputs.h"
#include "vexolib/thumbs/vexothumbseams.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tfileutils.h"

// When off, reads skip the database, a full matrix cache takes no further entries here, and second
// frames are grabbed straight from the file.
std::atomic<bool> g_use_cache_db { true };

namespace {

const char* const kTag = "vaxi.funs";

TAnsiString ansiText(const char16_t* text) { return TWideString(text).toAnsi(); }

// The size and write time a thumbnail of `item` stands for: the scan's facts,
// or the file's own when the item carries no write time.
void itemFacts(const tvexoitem& item, int64_t& size, uint64_t& time)
{
    // Facts from the scan avoid a disk access. If the time is 0 and the file cannot be examined
    // either, the item's own size is used with time 0.
    if (item.time != 0 || !currentFileFacts(item.pathOrEmpty(), size, time)) {
        size = item.size;
        time = item.time;
    }
}

bool lookUpCache(const TWideString& key, int64_t size, uint64_t time, cv::Mat& mat, int& srcWidth, int& srcHeight)
{
    return lookUpMatCache(g_mat_cache, g_mat_cache_lock, key, size, time, mat, srcWidth, srcHeight);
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
        // The inner block gives the lock back before the reload below; dumpCacheToImgdb itself
        // must be called with it held.
        tautolock lock(g_mat_cache_lock);
        dumpCacheToImgdb();
    }
    if (tvexodb* db = tvexodb::singletonInThread())
        tvexodb::updateLoadCache(db, &g_thumbdb_cache, false, nullptr);
    tautolock lock(g_mat_cache_lock);
    releaseMatCachesHalf();
}

// Stores one entry, or makes room if the cache is full. In that case the present matrix is not
// stored: the space serves later requests, and this one will be read again when next asked for.
void insertIntoCache(const TWideString& key, const tvexoitem& item, int64_t size, uint64_t time, const cv::Mat& mat,
                     int srcWidth, int srcHeight, bool dumpToDb)
{
    bool full = false;
    {
        tautolock lock(g_mat_cache_lock);
        full = g_mat_cache.size() >= kMatCacheMaxEntries;
        if (!full) {
            // The item takes height before width, the reverse of this function's parameters.
            // Copying a cv::Mat shares its pixels, so the entry and the matrix returned to the
            // caller use one buffer; a caller that wants to change pixels must clone it first.
            std::unique_ptr<tmatcacheitem> entry(
                new tmatcacheitem { TWideString(item.path), mat, srcHeight, srcWidth, uint8_t(dumpToDb) });
            entry->fileSize = size;
            entry->fileTime = time;
            // Made now from the facts of this read, so that a dump much later still describes the
            // file as it was decoded.
            entry->validityKey = getFileHashIdFromFacts(size, time, item.kind == 1, g_use_system_thumb);
            storeMatCacheEntryNoLock(g_mat_cache, g_mat_cache_lock, key, std::move(entry),
                                     "readImageMatFromCacheOrFile");
        }
    }
    // Called after the lock block has ended, because relieveFullCache has to reload without
    // g_mat_cache_lock.
    if (full)
        relieveFullCache();
}

} // namespace

tthumbrequest compareThumbRequest(int turnKind)
{
    tthumbrequest request;
    request.turnKind = turnKind;
    request.thumbOrder = thumbOrderFromSetting();
    return request;
}

// Tries the sources in order and stops at the first that gives a matrix. Database and file deliver
// unturned pictures, so turning comes after them, and just an exact matrix cache hit returns
// early. An empty result always comes with a source size of 0 x 0.
cv::Mat readImageMatFromCacheOrFile(const tvexoitem& item, const tthumbrequest& request, int& srcWidth,
                                    int& srcHeight)
{
    const int turnKind = request.turnKind, thumbWidth = request.thumbWidth, thumbHeight = request.thumbHeight;
    const int cacheMode = request.cacheMode;
    srcWidth = srcHeight = 0;
    const char16_t* path = item.pathOrEmpty();
    TWideString key = makeMatCacheKey(path, turnKind);
    int64_t fileSize = 0;
    uint64_t fileTime = 0;
    itemFacts(item, fileSize, fileTime);
    MLOG_SCOPE_TF(MLOG_DEBUG, kTag, "readImageMatFromCacheOrFile", 400, "filename:%s", ansiText(path).c_str());
    cv::Mat mat;
    bool fromUnturnedEntry = false, fromDatabase = false;
    if (cacheMode <= MAT_CACHE_ONLY) {
        if (lookUpCache(key, fileSize, fileTime, mat, srcWidth, srcHeight))
            return mat;  // the entry holds the turned matrix already
        // A quarter turn can be made from the unturned entry, which saves the database and the
        // decoder. The flag keeps this result from being stored as a second entry further down.
        if (turnKind == TURN_CW || turnKind == TURN_CCW)
            fromUnturnedEntry =
                lookUpCache(makeMatCacheKey(path, TURN_NONE), fileSize, fileTime, mat, srcWidth, srcHeight);
    }
    if (mat.empty() && cacheMode <= MAT_CACHE_ONLY && g_use_cache_db) {
        if (tvexodb* db = tvexodb::singletonInThread()) {
            mat = db->getThumb(path, thumbWidth, thumbHeight, srcWidth, srcHeight);
            fromDatabase = !mat.empty();
        }
    }
    if (mat.empty() && cacheMode != MAT_CACHE_ONLY)
    {
        // An installed step takes the place of readMatFromFile and gets the same arguments;
        // without one the normal reader is used.
        treadmatfromfile read = readMatFromFileStep();
        (read ? read : readMatFromFile)(path, item.kind == 1, mat, srcWidth, srcHeight, request.keepAspect,
                                        thumbWidth, thumbHeight, request.thumbOrder, cacheMode == MAT_CACHE_ALL,
                                        request.exclusiveVideo);
    }
    // In MAT_CACHE_ONLY mode a miss is an ordinary answer, so it is not logged as a failed read.
    if (mat.empty()) {
        if (cacheMode != MAT_CACHE_ONLY)
            MLOG(MLOG_INFO, kTag, "read file failed:%s", ansiText(path).c_str());
        srcWidth = srcHeight = 0;
        return cv::Mat();
    }
    if (turnKind == TURN_CW || turnKind == TURN_CCW) {
        mat = turnThumbMat(mat, turnKind);
        // The source size follows the turn: 1920 x 1080 is reported as 1080 x 1920.
        std::swap(srcWidth, srcHeight);
    }
    // Marked for the database when freshly decoded, unturned and accepted by isThumbCachedFile. A
    // matrix from the database has its row already. A turned one must stay out, because the dump
    // writes rows by path without the turn, and it would be stored as the file's upright
    // thumbnail.
    if (!request.noCacheInsert && !fromUnturnedEntry)
        insertIntoCache(key, item, fileSize, fileTime, mat, srcWidth, srcHeight,
                        !fromDatabase && turnKind == TURN_NONE && isThumbCachedFile(item.size, srcWidth, srcHeight));
    return mat;
}

// Decodes straight from the file and leaves both caches alone, so list thumbnails of other sizes
// cannot end up among the comparison's squares.
int64_t vexo_getFileThumb(const char16_t* path, int width, int height, int* pixelWidth, int* pixelHeight, int* stride,
                          uint8_t** pixels)
{
    tvexoitem item(thumbFileSize(path), 0, path, thumbIsVideoFile(path) ? 1 : 0);
    int srcWidth = 0, srcHeight = 0;
    tthumbrequest request;
    request.thumbWidth = width;
    request.thumbHeight = height;
    request.cacheMode = MAT_CACHE_FILE_ONLY;
    request.noCacheInsert = true;
    request.thumbOrder = THUMB_ORDER_SYSTEM_FIRST;
    request.keepAspect = true;
    request.exclusiveVideo = true;
    cv::Mat mat = readImageMatFromCacheOrFile(item, request, srcWidth, srcHeight);
    *pixelWidth = *pixelHeight = 0;
    // Callers must go by the returned 0 here: *stride and *pixels are not written on this path.
    if (mat.empty())
        return 0;
    const char16_t* shownPath = item.pathOrEmpty();
    tthumbmediafacts facts = thumbMediaFacts(shownPath);
    MLOG(MLOG_VERBOSE, kTag, "mat.size:%d,%d,%s", mat.cols, mat.rows, ansiText(shownPath).c_str());
    if (facts.valid && facts.aspectRatio > 0) {
        // Pixels that are not square (anamorphic video): shown at the display
        // aspect ratio.
        int expected = int(float(mat.rows) * facts.aspectRatio);
        // Up to 5 columns of difference pass as rounding. A 720 x 576 video shown at 16:9 and
        // asked for at 200 x 200 arrives as 200 x 160; the expected width is int(160 x 1.778) =
        // 284, which is 84 off, so 284 x 160 is fitted into the box again.
        if (std::abs(mat.cols - expected) > 5) {
            cv::Size fitted = aspectFitSize(expected, mat.rows, width, height);
            // cv::resize raises an error for an empty target size, so a very flat or narrow fit
            // keeps the matrix as it is.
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
    // Copied row by row, because a matrix may have gaps between its rows while the buffer has
    // none. With 101 columns of 3 bytes the stride is 303, not rounded up to 304.
    for (int row = 0; row < mat.rows; ++row)
        memcpy(buffer + size_t(row) * rowBytes, mat.ptr(row), rowBytes);
    *pixelWidth = mat.cols;
    *pixelHeight = mat.rows;
    *stride = int(rowBytes);
    *pixels = buffer;
    return int64_t(total);
}

// Both caches hold the frame unturned under the plain path, so one entry serves all turns and the
// turn is applied on return. A file whose facts cannot be read bypasses the caches.
cv::Mat readVideoSecondMatFromCacheOrFile(const char16_t* path, int turnKind, int& width, int& height)
{
    int64_t size = 0;
    uint64_t time = 0;
    const TWideString key(path);
    if (g_use_cache_db && currentFileFacts(path, size, time)) {
        cv::Mat frame;
        if (lookUpMatCache(g_video_second_mat_cache, g_video_secnond_mat_cache_lock, key, size, time, frame, width,
                           height))
            return turnThumbMat(frame, turnKind);
        tvexodb* db = tvexodb::singletonInThread();
        if (db
            && tvexodb::findSecondFrame(db, path, getFileHashIdFromFacts(size, time, true, g_use_system_thumb), frame,
                                        width, height)) {
            // The clone gives the entry pixels of its own, apart from the frame used below. The
            // last 0 leaves it unmarked, since it has just come from the database.
            std::unique_ptr<tmatcacheitem> entry(new tmatcacheitem { key, frame.clone(), height, width, 0 });
            entry->fileSize = size;
            entry->fileTime = time;
            tautolock lock(g_video_secnond_mat_cache_lock);
            storeMatCacheEntryNoLock(g_video_second_mat_cache, g_video_secnond_mat_cache_lock, key, std::move(entry),
                                     "readVideoSecondMatFromCacheOrFile");
            return turnThumbMat(frame, turnKind);
        }
    }
    // The reader gets the turn itself here, and this function does not store the frame it grabs.
    return readVideoSecondMatFromFile(path, turnKind, width, height);
}
