// Loading the hash cache's rows into memory, clearing the cache and
// upgrading databases written by older versions of the program.

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_set>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfiledelete.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/twidestrings.h"
#include "zarn_db/ttable.h"
#include "zarn_db/ttransactionguard.h"

std::atomic<int> g_imgcache_load_state { LOAD_STATE_NONE };
std::atomic<bool> g_imgcache_cancel_load { false };
std::atomic<bool> g_imgcache_loading { false };
std::atomic<int> g_imgcache_refresh_state { REFRESH_STATE_NONE };
std::atomic<bool> g_imgcache_break_refresh { false };
std::atomic<int> g_refresh_thread_count { 0 };

namespace {

// A search waits on the load before it hashes: polled often, the wait ends
// soon after the load.
constexpr int kLoadPollMs = 20;

const char* const kTag = "vaxi.db";
const char* const kSelectRows = "SELECT IID,filename,hashid,width,height,imagehash,imagehash2,imagehash3 FROM imghash";
// The columns an old table shares with today's; minfo starts NULL.
const char* const kRebuildColumns = "IID, filename,hashid,frameindex,width,height,imagehash,imagehash2,imagehash3";
constexpr int kDeleteBatch = 500;

// The thread of the last background load; the mutex guards the handle only.
std::mutex g_loadThreadMutex;
zarn::tthreadhandle g_loadThread;

struct tloadcontext {
    tthumbdbcache* cache { nullptr };
    tthumbdbrows* list { nullptr };
    // Older rows of a key already loaded, and rows that cannot be used.
    std::vector<int64_t> deletions;
    int unusable { 0 };
};

// A row's blob of `size` bytes; false when it has another length (a longer
// blob is not this column's value cut short, it is not one). An INTEGER that an
// older writer may have stored is taken as its little-endian bytes.
bool readBlob(sqlite3_stmt* statement, int column, uint8_t* out, int size)
{
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER && size == 8) {
        storeLe64(out, uint64_t(sqlite3_column_int64(statement, column)));
        return true;
    }
    const void* data = sqlite3_column_blob(statement, column);
    int length = sqlite3_column_bytes(statement, column);
    memset(out, 0, size_t(size));
    if (data && length > 0)
        memcpy(out, data, size_t(std::min(length, size)));
    return data && length == size;
}

// Reads one row of kSelectRows; false for a row that cannot be used: no key,
// or a validity key or search hash shorter than written.
bool readRow(sqlite3_stmt* statement, TAnsiString& key, tvexodbitem& item)
{
    item.IID = sqlite3_column_int64(statement, 0);
    const unsigned char* name = sqlite3_column_text(statement, 1);
    key.assign(reinterpret_cast<const char*>(name), sqlite3_column_bytes(statement, 1));
    uint8_t keyBytes[8];
    bool usable = readBlob(statement, 2, keyBytes, 8);
    item.hashid = loadLe64(keyBytes);
    item.width = sqlite3_column_int(statement, 3);
    item.height = sqlite3_column_int(statement, 4);
    usable = readBlob(statement, 5, item.imagehash, 16) && usable;
    readBlob(statement, 6, item.imagehash2, 16);
    readBlob(statement, 7, item.imagehash3, 16);
    return usable && !key.isEmpty();
}

bool cancelRequested()
{
    if (!g_imgcache_cancel_load.load())
        return false;
    MLOG(MLOG_INFO, kTag, "%s", "cancel loadthumbcache req.");
    return true;
}

// Statement order is newest row first, so the first row of a key wins.
int loadCacheRowToMap(void* context, int, sqlite3_stmt* statement)
{
    tloadcontext* load = static_cast<tloadcontext*>(context);
    TAnsiString key;
    tvexodbitem item;
    if (!readRow(statement, key, item)) {
        load->deletions.push_back(item.IID);
        ++load->unusable;
    } else if (!load->cache->rows.emplace(std::string(key.c_str(), size_t(key.length())), item).second) {
        MLOG(MLOG_VERBOSE, kTag, "updatecache,file is alread in cache:%s", key.c_str());
        load->deletions.push_back(item.IID);
    }
    return cancelRequested() ? 1 : 0;
}

int loadCacheRowToList(void* context, int, sqlite3_stmt* statement)
{
    tloadcontext* load = static_cast<tloadcontext*>(context);
    tvexodbrow row;
    if (readRow(statement, row.key, row.item)) {
        load->list->rows.push_back(std::move(row));
    } else {
        load->deletions.push_back(row.item.IID);
        ++load->unusable;
    }
    return cancelRequested() ? 1 : 0;
}

void loadRows(tvexodb* handle, tloadcontext& load, bool skipStopWait, const char* filter)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tvexodb::updateLoadCache");
    // Only a load of the row cache makes it "loaded": a tidy's row list
    // before the first load must not keep the searches from loading it.
    const bool rowCache = load.cache != nullptr;
    if (rowCache)
        g_imgcache_load_state = LOAD_STATE_LOADING;
    notifyCacheState(dsLoading);
    MLOG(MLOG_INFO, kTag, "%s", "加载文件数据缓冲...");
    waitDumpCacheThreadFinished();
    if (!skipStopWait)
        notifyStopAndWaitRefreshDBOperation();
    tautolock lock(g_thumbdb_cache_lock);
    g_imgcache_cancel_load = false;
    if (load.cache)
        load.cache->rows.clear();
    else
        load.list->rows.clear();
    CppSQLite3DB* db = handle ? handle->connection() : nullptr;
    if (db) {
        g_imgcache_loading = true;
        std::string sql(kSelectRows);
        std::string pattern;
        sqlite3_param param;
        int paramCount = 0;
        if (filter && filter[0]) {
            // The filter is bound, with LIKE's own wildcards escaped, so it
            // matches as the text it is.
            pattern = likeContainsPattern(filter);
            param = sqlite3_param { pattern.c_str(), int(pattern.size()), SQLITE_TEXT };
            paramCount = 1;
            sql += " WHERE filename LIKE ? ESCAPE '\\'";
        }
        // Newest first: the loader keeps the newest row of a key.
        sql += " ORDER BY IID DESC";
        int rc = db->execQueryEx(sql.c_str(), paramCount ? &param : nullptr, paramCount,
                                 load.cache ? loadCacheRowToMap : loadCacheRowToList, &load);
        if (rc < 0 && rc != -4)
            MLOG(MLOG_ERROR, kTag, "%s", "tvexodb::updateLoadCache(),failed to exec sql.");
        g_imgcache_loading = false;
        cacheLoadSignal().notify();
        if (!load.deletions.empty()) {
            ttable::deleteByIIDs(db, "imghash", load.deletions.data(), int(load.deletions.size()));
            if (load.unusable > 0)
                MLOG(MLOG_WARNING, kTag, "dropped %d unusable cache rows", load.unusable);
            MLOG(MLOG_INFO, kTag, "移除%d条重复文件缓冲记录。", int(load.deletions.size()) - load.unusable);
        }
    }
    MLOG(MLOG_INFO, kTag, "文件缓冲记录数目：%d",
         int(load.cache ? load.cache->rows.size() : load.list->rows.size()));
    if (rowCache)
        g_imgcache_load_state = LOAD_STATE_LOADED;
    cacheLoadSignal().notify();
    notifyCacheState(dsDone);
}

// A load that found no database leaves the row cache "not loaded", so that a
// later call tries again instead of a search waiting on an empty cache.
void noDatabaseForLoad()
{
    int loading = LOAD_STATE_LOADING;
    g_imgcache_load_state.compare_exchange_strong(loading, LOAD_STATE_NONE);
    cacheLoadSignal().notify();
}

// The folder path without its final "/": with the "/" the path would resolve
// a symbolic link, and removing or trashing must take the link itself.
std::string thumbFolderEntry()
{
    std::string folder = tfileutils::pathBytes(tvexodb::getThumbCacheDir().c_str());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

struct tupgraderow {
    int64_t iid { 0 };
    TAnsiString ansiKey;
    TAnsiString key;
    uint64_t hashid { 0 };
    TAnsiString minfo;
    bool hasMinfo { false };
};

int readUpgradeRow(void* context, int, sqlite3_stmt* statement)
{
    tupgraderow row;
    row.iid = sqlite3_column_int64(statement, 0);
    row.ansiKey.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                       sqlite3_column_bytes(statement, 1));
    uint8_t keyBytes[8];
    readBlob(statement, 2, keyBytes, 8);
    row.hashid = loadLe64(keyBytes);
    const void* minfo = sqlite3_column_blob(statement, 3);
    int minfoLength = sqlite3_column_bytes(statement, 3);
    row.hasMinfo = minfo && minfoLength > 0;
    if (row.hasMinfo)
        row.minfo.assign(static_cast<const char*>(minfo), minfoLength).ansiToUtf8();
    row.key = row.ansiKey;
    row.key.ansiToUtf8();
    static_cast<std::vector<tupgraderow>*>(context)->push_back(std::move(row));
    return 0;
}

// Moves a version-3 thumb file to its new name; never over an existing file.
bool moveThumbFile(const std::string& from, const std::string& to)
{
    if (from == to)
        return true;
    size_t slash = to.rfind('/');
    if (slash != std::string::npos)
        tfileutils::forceCreateDir(to.substr(0, slash).c_str());
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Trashes a batch of thumb files that could not be moved.
bool trashThumbFiles(TWideStrings& names)
{
    bool ok = names.deleteFileList(true);
    if (ok)
        names.clear();
    return ok;
}

bool convertAndMoveThumbFiles(CppSQLite3DB* db)
{
    ttransactionGuard guard(db);
    if (!guard.active())
        return false;
    std::vector<tupgraderow> rows;
    if (db->execQueryEx("SELECT IID,filename,hashid,minfo FROM imghash", nullptr, 0, readUpgradeRow, &rows) < 0) {
        guard.setFailed();
        return false;
    }
    const int count = int(rows.size());
    std::vector<TWideString> unmoved;
    std::unordered_set<std::u16string> unmovedSet;
    for (int i = 0; i < count; ++i) {
        const tupgraderow& row = rows[size_t(i)];
        if (i % 4000 == 0)
            notifyCacheState(dsUpgradeProgress, i + 1, count);
        const sqlite3_param params[2] = {
            { row.key.c_str(), row.key.length(), SQLITE_TEXT },
            { row.minfo.c_str(), row.minfo.length(), row.hasMinfo ? SQLITE_BLOB : 0 },
        };
        TAnsiString sql;
        sql.format("UPDATE imghash SET filename=?,minfo=? WHERE IID=%lld", static_cast<long long>(row.iid));
        if (db->execDML(sql.c_str(), params, 2) < 0)
            guard.setFailed();
        TAnsiString oldPath = tvexodb::getThumbFilePathV3(row.ansiKey, row.hashid);
        // Older thumb files may be shared by rows of one name, size and write
        // time: they keep a shared name, and a read checks them against the row.
        TWideString newPath = tvexodb::getSharedThumbFilePath(fileNameToWide(row.key.c_str(), row.key.length()),
                                                              row.hashid);
        struct stat st;
        if (lstat(oldPath.c_str(), &st) != 0)
            continue;
        std::string to = tfileutils::pathBytes(newPath.c_str());
        if (moveThumbFile(oldPath.c_str(), to))
            continue;
        MLOG(MLOG_INFO, kTag, "movefile failed:%s->%s", oldPath.c_str(), to.c_str());
        TWideString old = fileNameToWide(oldPath.c_str(), oldPath.length());
        if (unmovedSet.insert(std::u16string(old.c_str(), size_t(old.length()))).second)
            unmoved.push_back(old);
    }
    int progress = count + 1;
    TWideStrings names;
    for (const TWideString& name : unmoved) {
        MLOG(MLOG_INFO, kTag, "will del:%s", fileNameToBytes(name).c_str());
        names.add(name.c_str());
        if (names.count() > kDeleteBatch) {
            if (!trashThumbFiles(names))
                MLOG(MLOG_ERROR, kTag, "%s", "delete 500 thumbfiles failed.");
            progress += kDeleteBatch;
        }
        notifyCacheState(dsUpgradeProgress, progress, count);
    }
    if (names.count() > 0 && !trashThumbFiles(names))
        MLOG(MLOG_ERROR, kTag, "delete %d thumbfiles failed.", names.count());
    notifyCacheState(dsUpgradeProgress, count, count);
    return guard.end();
}

} // namespace

// ---- loading --------------------------------------------------------------

void tvexodb::updateloadcacheIfNeeded(int delayMs)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tvexodb::updateloadcacheIfNeeded");
    int notLoaded = LOAD_STATE_NONE;
    if (!g_imgcache_load_state.compare_exchange_strong(notLoaded, LOAD_STATE_LOADING))
        return;
    MLOG(MLOG_INFO, kTag, "%s", "start load cache thread...");
    zarn::tthreadhandle thread = zarn::postRunThread(
        [] {
            updateLoadCacheStatic(&g_thumbdb_cache, false, nullptr);
            releaseInstanceInThread();
        },
        delayMs);
    if (!thread)
        noDatabaseForLoad();
    std::lock_guard<std::mutex> guard(g_loadThreadMutex);
    g_loadThread = thread;
}

void tvexodb::waitLoadThreadEnded()
{
    zarn::tthreadhandle thread;
    {
        std::lock_guard<std::mutex> guard(g_loadThreadMutex);
        thread = g_loadThread;
    }
    if (thread && thread->threadId() != zarn::currentThreadId())
        thread->waitEnd();
}

void tvexodb::waitUpdateLoadCacheFinished()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tvexodb::waitUpdateLoadCacheFinished");
    // The poll is a safety net only: every end of a load moves the signal.
    while (!cacheLoadSignal().waitUntil([] { return g_imgcache_load_state.load() != LOAD_STATE_LOADING; },
                                        kLoadPollMs)) {
    }
}

void tvexodb::updateLoadCache(tvexodb* handle, tthumbdbcache* target, bool skipStopWait, const char* filter)
{
    tloadcontext load;
    load.cache = target ? target : &g_thumbdb_cache;
    loadRows(handle, load, skipStopWait, filter);
}

void tvexodb::updateLoadCache(tvexodb* handle, tthumbdbrows* target, bool skipStopWait, const char* filter)
{
    tloadcontext load;
    load.list = target ? target : &g_thumbdb_rows;
    loadRows(handle, load, skipStopWait, filter);
}

void tvexodb::updateLoadCacheStatic(tthumbdbcache* target, bool skipStopWait, const char* filter)
{
    MLOG_SCOPE(MLOG_INFO, kTag, "tvexodb::updateLoadCacheStatic");
    if (tvexodb* handle = singletonInThread())
        updateLoadCache(handle, target, skipStopWait, filter);
    else
        noDatabaseForLoad();
}

void tvexodb::updateLoadCacheStatic(tthumbdbrows* target, bool skipStopWait, const char* filter)
{
    MLOG_SCOPE(MLOG_INFO, kTag, "tvexodb::updateLoadCacheStatic");
    if (tvexodb* handle = singletonInThread())
        updateLoadCache(handle, target, skipStopWait, filter);
}

// ---- breaking off and clearing ---------------------------------------------

void tvexodb::notifyToBreakRefresh()
{
    MLOG(MLOG_INFO, kTag, "%s", "tvexodb::notifyToBreakRefresh()");
    g_imgcache_break_refresh = true;
}

void tvexodb::clearTaskResultList()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "clearTaskResultList");
    notifyToBreakRefresh();
    {
        tautolock lock(g_mat_cache_lock);
        clearImageMatCache();
    }
    clearVideoSecondMatCache();
    g_imgcache_cancel_load = true;
    tautolock lock(g_thumbdb_cache_lock);
    g_thumbdb_cache.rows.clear();
}

void tvexodb::clearThumbCacheDatas(tvexodb* handle)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tvexodb::clearThumbCacheDatas");
    g_imgcache_cancel_load = true;
    notifyStopAndWaitRefreshDBOperation();
    zarn::twaitfor wait;
    wait.tag = kTag;
    wait.what = "notifyStopAndWaitRefreshDBOperation():wait for g_imgcache_loading...";
    wait.pollMs = 500;
    // A refresh may start while the load ends: each look after a sleep stops it again.
    int looks = 0;
    zarn::waitUntil(
        [&looks] {
            if (looks++ > 0)
                notifyStopAndWaitRefreshDBOperation();
            return !g_imgcache_loading.load();
        },
        wait);
    std::string folder = thumbFolderEntry();
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0) {
        TWideString wide = tfileutils::pathWide(folder);
        deleteFilesLine(wide.c_str(), wide.length() + 1, true);
    }
    if (!handle)
        handle = singletonInThread();
    if (CppSQLite3DB* db = handle ? handle->connection() : nullptr) {
        db->execDML("DELETE FROM imghash");
        db->execDML("DELETE FROM videoframe");
        db->execDML("VACUUM");
    }
    clearTaskResultList();
}

// ---- upgrade ----------------------------------------------------------------

bool tvexodb::onUpgradeTable(CppSQLite3DB* db, int storedVersion, const ttabledef* table)
{
    if (storedVersion > 2)
        return true;
    notifyCacheState(dsUpgradeBegin);
    return ttable::rebuildTable(db, table, kRebuildColumns);
}

int tvexodb::onUpgradeDb(CppSQLite3DB* db, int storedVersion)
{
    notifyCacheState(dsUpgradeBegin);
    if (storedVersion == 0)
        db->execDML("UPDATE imghash SET filename=replace(filename,'80.80','|80.80')");
    if (storedVersion <= 1) {
        tvexodb* handle = singletonInThread();
        if (!handle)
            return -1;
        if (!refreshCacheFilesAndWriteDB(handle, 1, 1, 0, nullptr, 0, 255))
            return -1;
        updateLoadCache(handle, &g_thumbdb_cache, false, nullptr);
    }
    if (storedVersion <= 3 && !convertAndMoveThumbFiles(db))
        return -1;
    notifyCacheState(dsDone);
    return 1;
}

// Used by the rebuild request: the whole thumb-file folder, for good. Files
// are removed inside it only; a symbolic link in its place is removed, never
// followed.
bool removeThumbCacheFolderForGood()
{
    std::string folder = thumbFolderEntry();
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0)
        return true;
    TWideString wide = tfileutils::pathWide(folder);
    return deleteFilesLine(wide.c_str(), wide.length() + 1, false);
}
