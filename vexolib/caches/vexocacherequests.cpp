/*
 * Writes cached thumbnails, hashes and media facts to their databases and runs refresh and rebuild
 * work on background threads. Refresh and rebuild share g_imgcache_refresh_state: a request stops
 * the previous work, sets the state, then posts a thread whose last step puts it back to
 * REFRESH_STATE_NONE, the value the stop function polls for. The dump does not use that state; it
 * is tracked by a stored thread handle and does its work under g_mat_cache_lock. Shut-down stops
 * or waits for all three kinds of work, load threads included, before it empties what they use.
 */
#include "vexolib/caches/vexocacherequests.h"

#include <atomic>
#include <mutex>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/caches/mediainfo_cache_db.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/caches/tmediainfo_refreshthread.h"
#include "vexolib/caches/tmediainfodb.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/tvexodb_freshthead.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/tprocesslifetime.h"

namespace {

// Holds the callback that tells whether a search runs. It is null until vexo_setSearchRunningQuery
// installs one, and vexo_rebuilddb then skips its check.
std::atomic<bool (*)()>& searchRunningQuery()
{
    static std::atomic<bool (*)()> query { nullptr };
    return query;
}

const char* const kTag = "vaxi.funs";
const char* const kDbTag = "vaxi.db";

// The running dump thread's handle; the mutex guards the handle object only.
std::mutex& dumpThreadMutex()
{
    static std::mutex& mutex = zarn::processLifetime<std::mutex>();
    return mutex;
}
// Empty until the first dump is posted. It is not reset when a dump ends, so a set handle alone
// does not mean that a dump is running.
zarn::tthreadhandle g_dump_thread;

// Hands out a copy of the handle, so a caller can wait for the thread without keeping
// dumpThreadMutex locked for that time.
zarn::tthreadhandle dumpThread()
{
    std::lock_guard<std::mutex> guard(dumpThreadMutex());
    return g_dump_thread;
}

void setDumpThread(const zarn::tthreadhandle& handle)
{
    std::lock_guard<std::mutex> guard(dumpThreadMutex());
    g_dump_thread = handle;
}

// Copies the paths, because the background thread may run after the caller's list is gone. Null
// gives an empty list, which the thread bodies take as the whole cache.
std::vector<TAnsiString> folderList(const TAnsiStrings* folders)
{
    std::vector<TAnsiString> list;
    for (int i = 0; folders && i < folders->count(); ++i)
        list.push_back((*folders)[i]);
    return list;
}

// Null when this thread has no media facts database; the callers below then skip the media step
// and go on with the thumbnails.
CppSQLite3DB* mediaConnection()
{
    tmediainfodb* media = tmediainfodb::singletonInThread();
    return media ? media->connection() : nullptr;
}

// The common end of both thread bodies. It has to be reached on each path, a database that did not
// open included, since notifyStopAndWaitRefreshDBOperation waits for the state set here.
void endRequestThread()
{
    // Set before the notification, so that a receiver of dsDone who asks vexo_isRefreshingDb is
    // not told that this request is still running.
    g_imgcache_refresh_state = REFRESH_STATE_NONE;
    notifyCacheState(dsDone);
    tvexodb::releaseInstanceInThread();
    tmediainfodb::releaseInstanceInThread();
}

// Media facts are handled first and thumbnails second, each on this thread's own connection. With
// folders given, both caches are gone through folder by folder; without them the media facts are
// just loaded if needed, while the thumbnail rows get a full pass.
void refreshThreadBody(int imageStart, int mediaStart, const std::vector<TAnsiString>& folders)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "thread:refreshCacheFilesAndWriteDB");
    if (folders.empty()) {
        tmediainfodb::updateloadcacheIfNeeded(true);
    } else {
        for (const TAnsiString& folder : folders)
            if (CppSQLite3DB* media = mediaConnection())
                tmediainfodb::refreshCacheFilesAndWriteDB(media, 0, mediaStart, folder.c_str(),
                                                         MEDIA_REFRESH_FORCE | MEDIA_REFRESH_NO_VACUUM);
    }
    if (tvexodb* handle = tvexodb::singletonInThread()) {
        // A null folder stands for the whole cache. The loop below runs zero times for an empty
        // list, so one of the two forms is used, not both.
        if (folders.empty())
            tvexodb::refreshCacheFilesAndWriteDB(handle, REFRESH_STATE_REFRESH, 0, imageStart, nullptr, 0,
                                                 TIDY_EVERYTHING);
        for (const TAnsiString& folder : folders)
            tvexodb::refreshCacheFilesAndWriteDB(handle, REFRESH_STATE_REFRESH, 0, imageStart, folder.c_str(), 0,
                                                 TIDY_EVERYTHING);
    }
    endRequestThread();
}

// Unlike the refresh, this does nothing but finish when the hash cache cannot be opened: the media
// step also sits inside the handle check.
void rebuildThreadBody(int imageStart, int mediaStart, const std::vector<TAnsiString>& folders, int threadCount,
                       int checkFlags)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "thread:vexo_rebuilddb");
    tvexodb* handle = tvexodb::singletonInThread();
    if (handle) {
        // Three media cases. Folders given: each is refreshed. No folders, TIDY_MEDIA set: a
        // reload from mediaStart, except when mediaStart is 0 and imageStart is above 0. Otherwise
        // the facts are just loaded if needed. So with TIDY_MEDIA, starts of image 0 and media 0
        // reload, image 500 and media 20 reload from 20, but image 500 and media 0 do not.
        if (!folders.empty()) {
            for (const TAnsiString& folder : folders)
                if (CppSQLite3DB* media = mediaConnection())
                    tmediainfodb::refreshCacheFilesAndWriteDB(media, 0, mediaStart, folder.c_str(),
                                                             MEDIA_REFRESH_FORCE | MEDIA_REFRESH_NO_VACUUM);
        } else if ((checkFlags & TIDY_MEDIA) && !(mediaStart == 0 && imageStart > 0)) {
            if (CppSQLite3DB* media = mediaConnection())
                tmediainfodb::refreshCacheFilesAndWriteDB(media, 0, mediaStart, nullptr, MEDIA_REFRESH_RELOAD);
        } else {
            tmediainfodb::updateloadcacheIfNeeded(true);
        }
        // Must come before the rows are rebuilt, or the files just made would be deleted. A start
        // above 0 keeps the folder, because the files of the rows before that start are not made
        // again in this run.
        if (imageStart <= 0)
            removeThumbCacheFolderForGood();
        if (folders.empty())
            tvexodb::refreshCacheFilesAndWriteDB(handle, REFRESH_STATE_REBUILD, 1, imageStart, nullptr, threadCount,
                                                 checkFlags);
        for (const TAnsiString& folder : folders)
            tvexodb::refreshCacheFilesAndWriteDB(handle, REFRESH_STATE_REBUILD, 1, imageStart, folder.c_str(),
                                                 threadCount, checkFlags);
        // Runs after the rows have changed, so that the in-memory row cache is updated from the
        // rebuilt database.
        tvexodb::updateLoadCache(handle, &g_thumbdb_cache, false, nullptr);
    }
    endRequestThread();
}

} // namespace

// Writes both matrix caches in one transaction on the calling thread's connection. Without a
// database it returns with the flags untouched, so the entries remain marked.
void dumpCacheToImgdb()
{
    ZASSERT_HELD(g_mat_cache_lock);
    MLOG_SCOPE(MLOG_DEBUG, kTag, "dumpCacheToImgdb");
    tvexodb* handle = tvexodb::singletonInThread();
    if (!handle)
        return;
    CppSQLite3DB* db = handle->connection();
    if (db->beginTransaction() < 1) {
        // Busy: the marked entries stay marked for the next dump.
        MLOG(MLOG_ERROR, kTag, "%s", "dumpCacheToImgdb,no transaction, dump left out.");
        return;
    }
    unsigned long long count = 0;
    // Read once, so that a setting changed during the dump cannot give its rows validity keys of
    // two different kinds.
    const bool useSystemThumb = g_use_system_thumb;
    for (auto& entry : g_mat_cache) {
        tmatcacheitem& item = *entry.second;
        if (!item.dumpToDb)
            continue;
        // The first two hashes are calculated from the cached matrix, not from the file. The third
        // is not calculated here and is stored as sixteen zero bytes.
        uint8_t hash1[16], hash2[16], hash3[16] = {};
        storeHash(hash1, calculateImageHash(item.mat, IMAGE_HASH_DCT));
        storeHash(hash2, calculateImageHash(item.mat, IMAGE_HASH_HUE_SAT));
        // The media record keeps its dirty flag: the media-facts dump that
        // follows still writes it to its own database.
        TAnsiString minfo = mediainfo_cache_dirtyJson(item.path.c_str());
        // The key of the file as it was decoded: a file edited since gets a
        // row that fails the validity check, never the old thumbnail under
        // the new key.
        uint64_t validityKey = item.validityKey ? item.validityKey : getFileHashId(item.path.c_str(), useSystemThumb);
        // Two sizes go into the row: the matrix's own columns and rows, and the size of the source
        // picture. Media facts are passed as null when there is no dirty record.
        tvexodb::insertFileThumb(handle, item.path.c_str(), item.mat, validityKey, item.mat.cols, item.mat.rows,
                                 item.srcWidth, item.srcHeight, hash1, hash2, hash3,
                                 minfo.isEmpty() ? nullptr : minfo.c_str());
        // Clearing the mark keeps the next dump from inserting the same entry again.
        item.dumpToDb = 0;
        ++count;
    }
    {
        // Lock order: g_mat_cache_lock, then the second-frame cache's.
        tautolock frames(g_video_secnond_mat_cache_lock);
        for (auto& entry : g_video_second_mat_cache) {
            tmatcacheitem& item = *entry.second;
            if (!item.dumpToDb)
                continue;
            // The key is built from the size and time kept with the entry, with the video argument
            // true. readVideoSecondMatFromCacheOrFile builds its key in the same way; change one
            // and the stored rows are no longer found.
            tvexodb::insertSecondFrame(handle, item.path.c_str(),
                                       getFileHashIdFromFacts(item.fileSize, item.fileTime, true, useSystemThumb),
                                       item.mat, item.srcWidth, item.srcHeight);
            item.dumpToDb = 0;
            ++count;
        }
    }
    db->commitTransaction();
    MLOG(MLOG_INFO, kTag, "增加%llu条缓冲记录", count);
}

void vexo_dumpCacheToImgdb()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "vexo_dumpCacheToImgdb");
    // One handle is all that is remembered. Starting a second dump without this wait would replace
    // the handle of a running one, and later waits would miss it.
    waitDumpCacheThreadFinished();
    zarn::tthreadhandle thread = zarn::postRunThread(
        [] {
            MLOG_SCOPE(MLOG_DEBUG, kTag, "vexo_dumpCacheToImgdb_thread");
            // Held through both dumps, as dumpCacheToImgdb demands. Whoever needs the matrix cache
            // meanwhile waits for the database writes too.
            tautolock lock(g_mat_cache_lock);
            if (tvexodb::singletonInThread()) {
                dumpCacheToImgdb();
                tvexodb::releaseInstanceInThread();
            }
            // The media facts go to their own database even when the hash
            // cache cannot be opened.
            mediainfo_cache_dump(nullptr);
            tmediainfodb::releaseInstanceInThread();
        },
        0);
    // A failed start stores an empty handle, for which waitDumpCacheThreadFinished returns at
    // once.
    setDumpThread(thread);
}

void waitDumpCacheThreadFinished()
{
    zarn::tthreadhandle thread = dumpThread();
    // The thread id test matters when the dump itself gets here: a thread waiting for its own end
    // would never go on.
    if (!thread || thread->threadId() == zarn::currentThreadId() || !zarn::IsThreadExit(thread))
        return;
    MLOG(MLOG_DEBUG, kTag, "%s", "wait for previous dumpcache thread finish....");
    thread->waitEnd();
}

// Polls the state every 100 ms and logs every tenth poll, about once a second. It must not be
// called from a refresh or rebuild thread, which would wait for a state it has yet to set itself.
void notifyStopAndWaitRefreshDBOperation()
{
    tvexodb::notifyToBreakRefresh();
    zarn::twaitfor wait;
    wait.tag = kDbTag;
    wait.what = "wait for previous refresh thread finish....";
    wait.pollMs = 100;
    wait.logEveryPolls = 10;
    zarn::waitUntil([] { return g_imgcache_refresh_state.load() == REFRESH_STATE_NONE; }, wait);
    MLOG(MLOG_VERBOSE, kTag, "%s", "clearNotifyToBreakRefresh()");
    // Cleared after the wait, not before: work that had not yet looked at the flag would miss the
    // request to stop, and new work would stop at once if it stayed set.
    g_imgcache_break_refresh = false;
}

void vexo_refreshdb(int imageStart, int mediaStart, const TAnsiStrings* folders)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "vexo_refreshdb");
    notifyStopAndWaitRefreshDBOperation();
    // Set before the thread is posted, so that vexo_isRefreshingDb answers true from here on and a
    // stop request also waits for a thread that has not begun.
    g_imgcache_refresh_state = REFRESH_STATE_REFRESH;
    std::vector<TAnsiString> list = folderList(folders);
    // When no thread starts, nobody else would reset the state, and the next stop request would
    // wait for work that does not exist.
    if (!zarn::postRunThread([imageStart, mediaStart, list] { refreshThreadBody(imageStart, mediaStart, list); }, 0))
        g_imgcache_refresh_state = REFRESH_STATE_NONE;
}

void vexo_setSearchRunningQuery(bool (*running)())
{
    searchRunningQuery().store(running);
}

void vexo_rebuilddb(int imageStart, int mediaStart, const TAnsiStrings* folders, int threadCount, int checkFlags)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "vexo_rebuilddb");
    notifyStopAndWaitRefreshDBOperation();
    bool (*running)() = searchRunningQuery().load();
    if (running && running())
        ZASSERT_AT("vexo_rebuilddb");
    g_imgcache_refresh_state = REFRESH_STATE_REBUILD;
    std::vector<TAnsiString> list = folderList(folders);
    // Captures by value, the folder list included, since this function returns while the thread
    // still uses them.
    auto body = [imageStart, mediaStart, list, threadCount, checkFlags] {
        rebuildThreadBody(imageStart, mediaStart, list, threadCount, checkFlags);
    };
    if (!zarn::postRunThread(body, 0))
        g_imgcache_refresh_state = REFRESH_STATE_NONE;
}

// True for a refresh and for a rebuild; vexo_isRebuildingDb tells the two apart.
bool vexo_isRefreshingDb()
{
    return g_imgcache_refresh_state.load() != REFRESH_STATE_NONE;
}

bool vexo_isRebuildingDb()
{
    return g_imgcache_refresh_state.load() == REFRESH_STATE_REBUILD;
}

// At most two passes. The first returns the count if there are rows, else the load runs with the
// lock released; the second returns what is there. An empty database thus gives 0 after one load
// instead of looping.
int64_t vexo_getThumbCacheCount()
{
    for (int pass = 0;; ++pass) {
        {
            tautolock lock(g_thumbdb_cache_lock);
            if (!g_thumbdb_cache.rows.empty() || pass > 0)
                return int64_t(g_thumbdb_cache.rows.size());
        }
        tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, false, nullptr);
    }
}

int64_t vexo_getThumbCacheDataFilesSize()
{
    int64_t total = 0;
    tfileutils::searchFiles(
        [&total](const char16_t*, const tfileinfo& info) {
            total += info.size;
            return 1;
        },
        tvexodb::getThumbCacheDir().c_str(), "*.*");
    return total;
}

// The caches are emptied first, while the old load state still stands. The state is reset and
// signalled afterwards, so that waiting searches look at it again.
void vexo_resetCachesForTesting()
{
    vexo_uninitCompareFuns();
    g_imgcache_load_state = LOAD_STATE_NONE;
    cacheLoadSignal().notify();
    g_imgcache_cancel_load = false;
    g_imgcache_break_refresh = false;
    tmediainfodb::resetLoadStateForTesting();
}

// The order matters: refresh and dump threads end before the matrix caches they may read are
// cleared, load threads end before the task results are dropped, and the media facts go last
// because a dump reads their dirty records.
void vexo_uninitCompareFuns()
{
    notifyStopAndWaitRefreshDBOperation();
    waitDumpCacheThreadFinished();
    {
        MLOG_SCOPE(MLOG_DEBUG, kTag, "waiting for mat cache operation...");
        tautolock lock(g_mat_cache_lock);
        clearImageMatCache();
    }
    {
        // A barrier, taken and left at once: the scope's log line shows how
        // long a running second-frame read kept the lock (the clear below
        // takes it again to empty the cache).
        MLOG_SCOPE(MLOG_DEBUG, kTag, "waiting for g_video_secnond_mat_cache_lock operation...");
        tautolock lock(g_video_secnond_mat_cache_lock);
    }
    clearVideoSecondMatCache();
    tvexodb::waitUpdateLoadCacheFinished();
    // The load thread still closes its connection after the rows are in.
    tvexodb::waitLoadThreadEnded();
    tvexodb::clearTaskResultList();
    tmediainfodb::waitUpdateLoadCacheFinished();
    tmediainfodb::clearTaskResultList();
    mediainfo_cache_destroy();
}
