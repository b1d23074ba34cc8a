/*
 * Keeps one connection per thread to the media-facts database and copies its rows either into the
 * shared memory cache or into a refresh's task list. A process-wide load state lets one caller
 * start the load, while searches that need the rows wait on a signal until it ends. The load runs
 * under the memory cache's lock, newest row first, and afterwards deletes the older rows it met
 * for a path already cached. Opening a connection also creates the table, converts old text and
 * replaces a damaged file once.
 */
#include "vexolib/caches/tmediainfodb.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unordered_set>
#include <vector>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/caches/mediainfo_cache_db.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "vexolib/mediafacts/tmediainfolist.h"
#include "vexolib/caches/tmediainfo_refreshthread.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/core/dataroot.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_db/check_and_create_db.h"
#include "zarn_db/ttable.h"
#include "zarn_db/ttransactionguard.h"

namespace {

// A search waits on the load before it hashes: polled often, the wait ends
// soon after the load.
constexpr int kLoadPollMs = 20;

const char* const kTag = "mediainfo";
const char* const kCachePassword = "vexo.media.0x17k";
// The row callbacks read columns by position, 0 for IID up to 6 for minfo, so a change of order
// here has to be made in both callbacks as well.
const char* const kSelectRows = "SELECT IID,filename,hashid,width,height,imagehash,minfo FROM mediainfotb";

// A load goes from not loaded to loading to loaded. Without a database it falls back to not
// loaded, so that a later request can try again.
enum { MEDIA_NOT_LOADED = 0, MEDIA_LOADING = 1, MEDIA_LOADED = 2 };

std::atomic<int> s_loadState { MEDIA_NOT_LOADED };
// Both row callbacks poll this after each row. It stays set until the next load clears it under
// the cache lock, or the reset for tests does.
std::atomic<bool> s_loadCancel { false };
std::atomic<bool> s_damageChecked { false };

// A raw pointer, so the end of a thread does not free the handle: a thread that opened one has to
// call releaseInstanceInThread itself.
thread_local tmediainfodb* t_media = nullptr;

// Allocated once and never deleted, so that threads still running while the process tears down its
// statics can take it. It covers the creation and the deletion of handles.
tcriticalsection& connectionLock()
{
    static tcriticalsection* lock = new tcriticalsection;
    return *lock;
}

// Held over the damage check, the open with its upgrade and the retry, so that two threads never
// create, convert or set aside the file at the same time. singletonInThread takes it while holding
// connectionLock; keep that order.
tcriticalsection& initdbLock()
{
    static tcriticalsection* lock = new tcriticalsection;
    return *lock;
}

const tcolumndef kMediaColumns[] = {
    { {}, 0, "IID", "INTEGER PRIMARY KEY" },
    { {}, 1, "filename", "VARCHAR(1024)" },
    { {}, 0, "hashid", "INTEGER" },
    { {}, 0, "width", "INTEGER" },
    { {}, 0, "height", "INTEGER" },
    { {}, 0, "imagehash", "BLOB" },
    { {}, 0, "minfo", "BLOB" },
};
const ttabledef kMediaTable { "mediainfotb", int32_t(sizeof kMediaColumns / sizeof kMediaColumns[0]), kMediaColumns,
                              nullptr, nullptr };
const ttabledef* const kMediaTables[] = { &kMediaTable };
const tdbschema kMediaSchema { 1, 1, kMediaTables };

int acceptCreated(tdbcreated*) { return 1; }
void ignoreUpdate(void*, int, const char*, const char*, sqlite3_int64) {}
int letCommitPass(void*) { return 0; }

// Turns "/data" into "/data/" and leaves "/data/" as it is. An empty folder stays empty, which
// makes the path built from it relative instead of starting at the root.
TWideString withSeparator(TWideString folder)
{
    if (!folder.isEmpty() && folder[folder.length() - 1] != u'/')
        folder += u'/';
    return folder;
}

struct tloadcontext {
    tmediainfolist* out { nullptr };
    std::vector<int64_t> duplicates;
    int records { 0 };
};

// Accepts both storage forms of the identity: a plain integer, or a blob of at least 8 bytes, low
// byte first. A blob 01 02 followed by six zero bytes reads as 0x0201, which is 513; NULL or a
// shorter blob gives 0.
uint64_t readIdentity(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
        return uint64_t(sqlite3_column_int64(statement, column));
    const void* data = sqlite3_column_blob(statement, column);
    if (!data || sqlite3_column_bytes(statement, column) < 8)
        return 0;
    return loadLe64(static_cast<const uint8_t*>(data));
}

// Fills all 16 bytes whatever the row holds: a blob of 10 bytes leaves the last 6 zero, a longer
// one is cut at 16, and NULL gives all zeros.
void readHash(sqlite3_stmt* statement, int column, uint8_t* out)
{
    memset(out, 0, 16);
    const void* data = sqlite3_column_blob(statement, column);
    int length = sqlite3_column_bytes(statement, column);
    if (data && length > 0)
        memcpy(out, data, size_t(std::min(length, 16)));
}

TAnsiString columnText(sqlite3_stmt* statement, int column)
{
    const void* data = sqlite3_column_blob(statement, column);
    return TAnsiString(static_cast<const char*>(data), data ? sqlite3_column_bytes(statement, column) : 0);
}

bool loadCancelled()
{
    if (!s_loadCancel.load())
        return false;
    MLOG(MLOG_INFO, kTag, "%s", "cancel loadthumbcache req.");
    return true;
}

// Rows come newest first: the first row of a path is the valid one.
int sqlite3_callback_updatecache_fun_mediainfo(void* data, int, sqlite3_stmt* statement)
{
    tloadcontext* load = static_cast<tloadcontext*>(data);
    TAnsiString name = columnText(statement, 1);
    // A row without a path cannot be keyed, so it is skipped, yet the cancel flag is still polled
    // to keep a run of such rows stoppable.
    if (name.isEmpty()) {
        ZASSERT_AT("sqlite3_callback_updatecache_fun_mediainfo");
        return loadCancelled() ? 1 : 0;
    }
    tmediainfoitem record;
    record.m_iid = uint64_t(sqlite3_column_int64(statement, 0));
    record.m_hashId = readIdentity(statement, 2);
    record.m_width = sqlite3_column_int(statement, 3);
    record.m_height = sqlite3_column_int(statement, 4);
    readHash(statement, 5, record.m_imageHash);
    record.m_storedText = columnText(statement, 6);
    record.m_valid = 1;
    record.m_fromDatabase = 1;
    // A row without stored text has nothing to parse and counts as parsed at once; otherwise the
    // text is kept and the flag stays 0.
    record.m_parsed = record.m_storedText.isEmpty() ? 1 : 0;
    // The variant without a lock is right here because updateLoadCache holds the cache lock during
    // the whole query.
    if (mediainfo_cache_addLoadedNoLock(fileNameToWide(name.c_str(), name.length()), record)) {
        ++load->records;
    } else {
        MLOG(MLOG_VERBOSE, kTag, "updatecache,file is alread in cache:%s", name.c_str());
        // Only noted here: the deletion waits until the query has ended, so the table is not
        // changed under the running SELECT.
        load->duplicates.push_back(int64_t(record.m_iid));
    }
    return loadCancelled() ? 1 : 0;
}

// Unlike the cache callback it drops no older rows: a path with three rows yields three tasks,
// newest first. The text column is not read.
int loadTaskRow(void* data, int, sqlite3_stmt* statement)
{
    tloadcontext* load = static_cast<tloadcontext*>(data);
    std::unique_ptr<tmediainfotask> task(new tmediainfotask);
    task->iid = sqlite3_column_int64(statement, 0);
    task->path = columnText(statement, 1);
    task->hashId = readIdentity(statement, 2);
    task->width = sqlite3_column_int(statement, 3);
    task->height = sqlite3_column_int(statement, 4);
    readHash(statement, 5, task->imageHash);
    load->out->append(std::move(task));
    ++load->records;
    return loadCancelled() ? 1 : 0;
}

void noDatabaseForLoad()
{
    int loading = MEDIA_LOADING;
    // Moves back from loading only, so a cache that is already loaded keeps its state. The signal
    // is sent in either case to let waiters test the state again.
    s_loadState.compare_exchange_strong(loading, MEDIA_NOT_LOADED);
    cacheLoadSignal().notify();
}

} // namespace

// ---- connections ------------------------------------------------------------

tmediainfodb* tmediainfodb::singletonInThread()
{
    if (t_media)
        return t_media;
    tautolock lock(connectionLock());
    tmediainfodb* media = new tmediainfodb;
    MLOG(MLOG_DEBUG, kTag, "tmediainfodb::tmediainfodb(),%p", static_cast<void*>(media));
    t_media = media;
    if (initdb(media->m_db, getDatasRootDir()))
        return media;
    MLOG(MLOG_ERROR, kTag, "%s", "tmediainfodb::singletonInThread(),initdb failed.");
    // initdb has already released the connection and cleared the slot, so the destructor finds
    // nothing to release. With t_media null again, the next call on this thread makes a fresh
    // attempt.
    delete media;
    t_media = nullptr;
    return nullptr;
}

void tmediainfodb::releaseInstanceInThread()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tmediainfodb::releaseInstanceInThread");
    if (!t_media) {
        MLOG(MLOG_VERBOSE, kTag, "%s", "imgdb is null,so ignore release.");
        return;
    }
    tautolock lock(connectionLock());
    delete t_media;
    t_media = nullptr;
}

tmediainfodb::~tmediainfodb()
{
    MLOG(MLOG_DEBUG, kTag, "tmediainfodb::~tmediainfodb(),%p", static_cast<void*>(this));
    if (m_db)
        m_db->Release();
    m_db = nullptr;
}

// On failure the slot is null again, so a later call does not mistake a half-opened connection for
// a usable one.
bool tmediainfodb::initdb(CppSQLite3DB*& slot, const TWideString& dataRoot)
{
    if (slot)
        return true;
    slot = new CppSQLite3DB;
    TAnsiString path = fileNameToBytes(withSeparator(dataRoot) + TWideString(u"mediacom/exif.db"));
    int rc = 0;
    {
        tautolock lock(initdbLock());
        // The exchange returns the old value, so the first caller in the process runs the check
        // and later ones skip it.
        if (!s_damageChecked.exchange(true))
            setAsideDamagedDatabase(path.c_str(), kTag);
        rc = check_and_create_dbEx(slot, path.c_str(), kCachePassword, &kMediaSchema, acceptCreated,
                                   &tmediainfodb::onUpgradeTable, ignoreUpdate, letCommitPass);
        // A second attempt is made only if the first failed and the file was really set aside. It
        // uses a new connection object, and its failure is final.
        if (rc < 0 && setAsideDamagedDatabase(path.c_str(), kTag)) {
            slot->Release();
            slot = new CppSQLite3DB;
            rc = check_and_create_dbEx(slot, path.c_str(), kCachePassword, &kMediaSchema, acceptCreated,
                                       &tmediainfodb::onUpgradeTable, ignoreUpdate, letCommitPass);
        }
    }
    if (rc < 0) {
        MLOG(MLOG_ERROR, kTag, "check_and_create_db_nopsw(),failed:%d", rc);
        slot->Release();
        slot = nullptr;
        return false;
    }
    slot->setCacheSize(32768);
    MLOG(MLOG_VERBOSE, kTag, "%s", "tmediainfodb::initdb(),create db.");
    return true;
}

namespace {

// Rows are collected first and updated after the SELECT is done. hasMinfo tells a NULL from an
// empty text, so that a NULL is written back as NULL.
struct tconvertrow {
    int64_t iid { 0 };
    TAnsiString name;
    TAnsiString minfo;
    bool hasMinfo { false };
};

int readConvertRow(void* data, int, sqlite3_stmt* statement)
{
    tconvertrow row;
    row.iid = sqlite3_column_int64(statement, 0);
    row.name = columnText(statement, 1);
    row.hasMinfo = sqlite3_column_type(statement, 2) != SQLITE_NULL;
    row.minfo = columnText(statement, 2);
    static_cast<std::vector<tconvertrow>*>(data)->push_back(std::move(row));
    return 0;
}

} // namespace

// Converts the names and texts of version 0 files to UTF-8 and leaves later versions alone;
// converting twice would garble text that is already UTF-8. Returns -1 when no transaction could
// be started.
int tmediainfodb::onUpgradeTable(CppSQLite3DB* db, int oldVersion)
{
    if (oldVersion > 0)
        return 1;
    // An existing file without the table (an empty file) gets it here: the
    // schema layer creates tables only for new files.
    if (!db->tableExists("mediainfotb")) {
        ttable::CreateTable(db, &kMediaTable);
        ttable::createIndexes(db, &kMediaTable, true);
        return 1;
    }
    ttransactionGuard guard(db);
    if (!guard.active())
        return -1;
    std::vector<tconvertrow> rows;
    db->execQueryEx("SELECT IID,filename,minfo FROM mediainfotb", nullptr, 0, readConvertRow, &rows);
    for (tconvertrow& row : rows) {
        row.name.ansiToUtf8();
        row.minfo.ansiToUtf8();
        const sqlite3_param params[2] = {
            { row.name.c_str(), row.name.length(), SQLITE_TEXT },
            { row.minfo.c_str(), row.minfo.length(), row.hasMinfo ? SQLITE_BLOB : 0 },
        };
        TAnsiString sql;
        // Only the integer IID is formatted into the statement. Name and text are bound, so quotes
        // in a file name need no escaping.
        sql.format("UPDATE mediainfotb SET filename=?,minfo=? WHERE IID=%lld", static_cast<long long>(row.iid));
        db->execDML(sql.c_str(), params, 2);
    }
    return 1;
}

// ---- loading ----------------------------------------------------------------

void tmediainfodb::updateloadcacheIfNeeded(bool wait, int delayMs)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tmediainfodb::updateloadcacheIfNeeded");
    int notLoaded = MEDIA_NOT_LOADED;
    // A failed exchange writes the state it found into notLoaded. The test further down relies on
    // this: after a loss the variable holds loading or loaded, not its initial value.
    if (s_loadState.compare_exchange_strong(notLoaded, MEDIA_LOADING)) {
        MLOG(MLOG_INFO, kTag, "%s", "start load cache thread...");
        if (wait) {
            updateLoadCacheStatic(nullptr, nullptr, false);
            return;
        }
        zarn::tthreadhandle thread = zarn::postRunThread(
            [] {
                updateLoadCacheStatic(nullptr, nullptr, false);
                // The load opened a handle for this background thread, which has to give it back
                // before it ends.
                releaseInstanceInThread();
            },
            delayMs);
        if (!thread)
            noDatabaseForLoad();
        return;
    }
    if (wait && notLoaded == MEDIA_LOADING)
        waitUpdateLoadCacheFinished();
}

// Returns once the state is no longer loading. That can also be not loaded, when the database
// could not be opened.
void tmediainfodb::waitUpdateLoadCacheFinished()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tmediainfodb::waitUpdateLoadCacheFinished");
    // The poll is a safety net only: every end of a load moves the signal.
    while (!cacheLoadSignal().waitUntil([] { return s_loadState.load() != MEDIA_LOADING; }, kLoadPollMs)) {
    }
}

void tmediainfodb::updateLoadCacheStatic(tmediainfolist* out, const char* filter, bool keepRefresh)
{
    MLOG_SCOPE(MLOG_INFO, kTag, "tmediainfodb::updateLoadCacheStatic");
    tmediainfodb* media = singletonInThread();
    if (media)
        updateLoadCache(media->m_db, out, filter, keepRefresh);
    else if (!out)
        noDatabaseForLoad();
}

void tmediainfodb::updateLoadCache(CppSQLite3DB* db, tmediainfolist* out, const char* filter, bool keepRefresh)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tmediainfodb::updateLoadCache");
    // Only a load of the memory cache makes it "loaded"; a refresh's task
    // list before the first load must not keep the searches from loading it.
    if (!out)
        s_loadState = MEDIA_LOADING;
    MLOG(MLOG_INFO, kTag, "%s", "加载媒体信息缓存...");
    {
        MLOG_SCOPE(MLOG_DEBUG, kTag, "mediainfo_wait_cache_dump");
        // Waits before the cache lock is taken, so that the lock is not held idle while a dump
        // finishes.
        while (mediainfo_cache_dumpRunning())
            cacheSleepMs(500);
    }
    // A refresh that fetches its own task list has to pass keepRefresh as true: otherwise it would
    // wait here for its own return.
    if (!keepRefresh)
        stopMediaRefreshAndWait();
    // Held to the end of the function, over clearing, query and deletion, so whoever takes this
    // lock does not see a half-filled cache.
    tautolock lock(mediainfo_cache_lock());
    s_loadCancel = false;
    if (!out)
        mediainfo_cache_clearNoLock();
    std::string sql(kSelectRows);
    // Declared outside the block below because the parameter points into this string, which has to
    // live until the query has run.
    std::string pattern;
    sqlite3_param param;
    int paramCount = 0;
    if (filter && filter[0]) {
        pattern = likeContainsPattern(filter);
        param = sqlite3_param { pattern.c_str(), int(pattern.size()), SQLITE_TEXT };
        paramCount = 1;
        sql += " WHERE filename LIKE ? ESCAPE '\\'";
    }
    // The duplicate rule rests on this order: with rows 9 and 4 for one path, 9 enters the cache
    // and 4 goes on the deletion list.
    sql += " ORDER BY IID DESC";
    tloadcontext load;
    load.out = out;
    int rc = db ? db->execQueryEx(sql.c_str(), paramCount ? &param : nullptr, paramCount,
                                  out ? loadTaskRow : sqlite3_callback_updatecache_fun_mediainfo, &load)
                : -1;
    if (rc < 0 && rc != -4)
        MLOG(MLOG_ERROR, kTag, "%s", "tmediainfodb::updateLoadCache(),failed to exec sql.");
    // Only the cache callback fills this list, so building a task list deletes nothing.
    if (db && !load.duplicates.empty()) {
        ttable::deleteByIIDs(db, "mediainfotb", load.duplicates.data(), int(load.duplicates.size()));
        MLOG(MLOG_INFO, kTag, "移除%d条重复文件缓冲记录。", int(load.duplicates.size()));
    }
    MLOG(MLOG_INFO, kTag, "文件缓冲记录数目：%d", out ? load.records : mediainfo_cache_count());
    if (!out) {
        // Set before the signal, since a woken waiter tests the state and would sleep again if it
        // still read loading.
        s_loadState = MEDIA_LOADED;
        cacheLoadSignal().notify();
    }
}

void tmediainfodb::resetLoadStateForTesting()
{
    stopMediaRefreshAndWait();
    waitUpdateLoadCacheFinished();
    s_loadState = MEDIA_NOT_LOADED;
    cacheLoadSignal().notify();
    s_loadCancel = false;
}

void tmediainfodb::clearTaskResultList()
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "clearTaskResultList");
    cancelMediaRefresh();
    // Set before the lock is requested: a running load holds that lock and would otherwise go
    // through its remaining rows before this call could continue.
    s_loadCancel = true;
    tautolock lock(mediainfo_cache_lock());
    mediainfo_cache_clearNoLock();
}
