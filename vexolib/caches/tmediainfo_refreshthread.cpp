/*
 * Brings the stored media facts in line with the files on disk. The first
 * refreshCacheFilesAndWriteDB builds a task list from one path or the whole table, and the second
 * opens a transaction and lets workers draw tasks through a shared cursor. Workers rewrite changed
 * rows and collect the ids of gone files. Once they have all ended, the calling thread deletes
 * those rows, patches the memory cache, and commits or rolls back. Cursor, lists and flags are
 * static, so one refresh can run at a time.
 */
#include "vexolib/caches/tmediainfo_refreshthread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/mediafacts/mediafacts.h"
#include "vexolib/caches/mediainfo_cache_db.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/caches/tmediainfodb.h"
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "vexolib/mediafacts/tmediainfolist.h"
#include "vexolib/caches/vexocachecommon.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_db/ttable.h"

namespace {

const char* const kTag = "mediainfo";
const char* const kThreadTag = "mediainfo_thread";

// stopMediaRefreshAndWait polls this, so each way out of a started refresh has to set it back to
// 0.
std::atomic<int> s_refreshRunning { 0 };
// Stays set until stopMediaRefreshAndWait clears it; a refresh begun in the meantime returns 0 at
// once.
std::atomic<bool> s_refreshCancel { false };
std::atomic<int> s_workerCount { 0 };
// A statement of the refresh failed: its transaction ends in a roll-back.
std::atomic<bool> s_statementFailed { false };

// The refresh lists lock guards these three.
struct trefreshlists {
    tcriticalsection lock;
    std::vector<TWideString> changedPaths;
    std::vector<int64_t> missingIds;
    int written { 0 };
};

// Allocated once and never freed, so no destructor takes the lists away from a thread still
// running at process exit.
trefreshlists& refreshLists()
{
    static trefreshlists* lists = new trefreshlists;
    return *lists;
}

// The workers' shared place in the task list (one refresh at a time),
// guarded by the task list's lock.
struct tcursor {
    // Both start at the resume index: resuming at 40 of 100 makes the next task number 40 and lets
    // progress go on from 40.
    size_t next { 0 };
    int position { 0 };
};
tcursor g_cursor;

bool cancelled()
{
    if (!s_refreshCancel.load())
        return false;
    MLOG(MLOG_INFO, kTag, "%s", "refreshCacheFilesAndWriteDB(),cancel by other req.");
    return true;
}

// Gives out each index once, under the list's lock, so a worker may change its task afterwards
// without that lock. The task still belongs to the list, which must outlive the workers.
bool takeTask(tmediainfolist* tasks, tmediainfotask*& task, TWideString& path)
{
    tautolock lock(tasks->lock());
    if (g_cursor.next >= tasks->tasksNoLock().size()) {
        MLOG(MLOG_INFO, kThreadTag, "%s", "tmediainfo_refreshthread,meet end.");
        return false;
    }
    task = tasks->tasksNoLock()[g_cursor.next].get();
    path = fileNameToWide(task->path.c_str(), task->path.length());
    ++g_cursor.next;
    ++g_cursor.position;
    return true;
}

void rewriteTask(tmediainfotask& task, const TWideString& path, uint64_t identity, CppSQLite3DB* db)
{
    tmediainfoitem facts = checkGetMediaInfo(path.c_str(), true);
    // Kept in the task because the parameters below point into it and patchMemoryCache needs it
    // later.
    task.storedText = facts.toJson();
    uint8_t identityBytes[8];
    storeLe64(identityBytes, identity);
    static const uint8_t kZeroHash[16] = {};
    const sqlite3_param params[3] = {
        { identityBytes, 8, SQLITE_BLOB },
        { kZeroHash, 16, SQLITE_BLOB },
        { task.storedText.c_str(), task.storedText.length(), task.storedText.isEmpty() ? 0 : SQLITE_BLOB },
    };
    TAnsiString sql;
    sql.format("UPDATE mediainfotb SET hashid=?,width=%d,height=%d,imagehash=?,minfo=? WHERE IID=%lld",
               facts.m_width, facts.m_height, static_cast<long long>(task.iid));
    // Just noted here: the other tasks go on, and the transaction is settled after the workers
    // have ended.
    if (db->execDML(sql.c_str(), params, 3) < 0)
        s_statementFailed = true;
    {
        trefreshlists& lists = refreshLists();
        tautolock lock(lists.lock);
        // A forced rewrite of an unchanged file counts as written, but its path is not listed as
        // changed.
        if (identity != task.hashId) {
            task.hashId = identity;
            lists.changedPaths.push_back(path);
        }
        ++lists.written;
    }
    task.width = facts.m_width;
    task.height = facts.m_height;
}

// Swaps the collected paths into a new vector, so no path is reported twice; null means nothing
// new. The caller takes over the vector, and runWorkers hands it on to notifyCacheStatePaths.
std::vector<TWideString>* takeChangedPaths()
{
    trefreshlists& lists = refreshLists();
    tautolock lock(lists.lock);
    if (lists.changedPaths.empty())
        return nullptr;
    std::vector<TWideString>* paths = new std::vector<TWideString>;
    paths->swap(lists.changedPaths);
    return paths;
}

int taskPosition(tmediainfolist* tasks)
{
    tautolock lock(tasks->lock());
    return g_cursor.position;
}

void runWorkers(tmediainfolist* tasks, CppSQLite3DB* db, bool force, int total)
{
    static const int processors = zarn::getProcessorCount();
    const int workers = processors - 1;
    // Short lists and machines with fewer than three processors are handled on the calling thread:
    // 8 processors give 7 workers, 2 would give 1 and so none is started.
    if (total < 10 || workers < 2) {
        tmediainfo_refreshthread::refreshFiles(tasks, db, force);
        return;
    }
    for (int i = 0; i < workers; ++i) {
        // Counted before the object exists, because its destructor takes the count back.
        ++s_workerCount;
        tmediainfo_refreshthread* worker = new tmediainfo_refreshthread(tasks, db, force);
        // A worker that did not start is deleted here, which also gives back its count; otherwise
        // the loop below would wait forever.
        if (!worker->start())
            delete worker;
    }
    int lastPosition = taskPosition(tasks);
    int64_t lastReportMs = cacheClockMs();
    // The workers borrow tasks and db from the caller, so returning before the last one is
    // destroyed would leave them with dangling pointers.
    while (s_workerCount.load() > 0) {
        cacheSleepMs(500);
        int position = taskPosition(tasks);
        int64_t now = cacheClockMs();
        // Both limits must be met: 30 more tasks after 2500 ms do not report, 31 do. Until then
        // the changed paths pile up for the next report.
        if (position - lastPosition > 30 && now - lastReportMs >= 2000) {
            notifyCacheStatePaths(dsMediaTidyProgress, position, total, takeChangedPaths());
            lastPosition = position;
            lastReportMs = now;
        }
    }
    // Paths changed since the last report would otherwise never be reported.
    if (std::vector<TWideString>* paths = takeChangedPaths())
        notifyCacheStatePaths(dsMediaTidyProgress, taskPosition(tasks), total, paths);
}

// The rows of gone files leave the table and, unless reloading, the memory cache.
void dropMissingRows(CppSQLite3DB* db, std::vector<int64_t>& missing, bool reload)
{
    if (missing.empty())
        return;
    if (ttable::deleteByIIDs(db, "mediainfotb", missing.data(), int(missing.size())) < 0)
        s_statementFailed = true;
    MLOG(MLOG_INFO, kTag, "移除%d条不存在的媒体信息缓冲记录。", int(missing.size()));
    if (reload)
        return;
    // A set lets the cache be swept once with a quick look-up per record, instead of searching the
    // id list each time.
    std::unordered_set<int64_t> ids(missing.begin(), missing.end());
    tautolock lock(mediainfo_cache_lock());
    mediainfo_cache_removeIfNoLock([&ids](const tmediainfoitem& record) { return ids.count(int64_t(record.m_iid)) != 0; });
}

// The memory cache takes the rewritten rows; the next look-up parses them.
void patchMemoryCache(tmediainfolist* tasks, bool force)
{
    // The cache lock is taken first and the list lock inside it; code taking them the other way
    // round could deadlock with this.
    tautolock lock(mediainfo_cache_lock());
    tautolock listLock(tasks->lock());
    for (const std::unique_ptr<tmediainfotask>& task : tasks->tasksNoLock()) {
        TWideString path = fileNameToWide(task->path.c_str(), task->path.length());
        tmediainfoitem* record = mediainfo_cache_find(path.c_str());
        // rewriteTask stored the new identity in the task, so a difference marks a rewritten row:
        // record 7 against task 9 is replaced, 7 against 7 is left alone. A forced run may rewrite
        // without changing the identity, so it takes every cached task.
        if (!record || !(force || task->hashId != record->m_hashId))
            continue;
        *record = tmediainfoitem();
        // The record was reset just above, so facts parsed from the old text cannot linger beside
        // the new values.
        record->m_valid = 1;
        record->m_fromDatabase = 1;
        record->m_iid = uint64_t(task->iid);
        record->m_hashId = task->hashId;
        record->m_width = task->width;
        record->m_height = task->height;
        std::copy(task->imageHash, task->imageHash + 16, record->m_imageHash);
        record->m_storedText = task->storedText;
        // Empty text has nothing to parse and counts as done; other text waits for the first
        // look-up.
        record->m_parsed = task->storedText.isEmpty() ? 1 : 0;
    }
}

} // namespace

void cancelMediaRefresh()
{
    s_refreshCancel = true;
}

// The cancel flag is cleared only after the running refresh has ended, as clearing it sooner could
// let the workers miss it. Must not be called from the thread that runs the refresh, which would
// then wait for itself.
void stopMediaRefreshAndWait()
{
    s_refreshCancel = true;
    while (s_refreshRunning.load() != 0) {
        MLOG(MLOG_DEBUG, kTag, "%s", "wait for previous refresh thread finish....");
        cacheSleepMs(1000);
    }
    MLOG(MLOG_VERBOSE, kThreadTag, "%s", "clearNotifyToBreakRefresh()");
    s_refreshCancel = false;
}

bool isMediaRefreshRunning()
{
    return s_refreshRunning.load() != 0;
}

tmediainfo_refreshthread::tmediainfo_refreshthread(tmediainfolist* tasks, CppSQLite3DB* db, bool force)
    : zarn::TThread("tmediainfo_refreshthread", FLAG_DEL_AUTO), m_tasks(tasks), m_db(db), m_force(force)
{
}

tmediainfo_refreshthread::~tmediainfo_refreshthread()
{
    stopBeforeDestroy();
    // Comes after the thread has been stopped, because a count of zero lets runWorkers return and
    // the task list go away.
    --s_workerCount;
}

void tmediainfo_refreshthread::run()
{
    refreshFiles(m_tasks, m_db, m_force);
}

void tmediainfo_refreshthread::refreshFiles(tmediainfolist* tasks, CppSQLite3DB* db, bool force)
{
    tmediainfotask* task = nullptr;
    TWideString path;
    while (takeTask(tasks, task, path)) {
        // Looked at between files, so a file already being rewritten is finished first.
        if (s_refreshCancel.load()) {
            MLOG(MLOG_INFO, kThreadTag, "%s", "cancel refreshCacheFilesAndWriteDB req.");
            return;
        }
        uint64_t identity = getMediaFileHashId(path.c_str());
        // An identity of 0 stands for a file that is gone. Its id is only collected here; the rows
        // are deleted together once the workers have ended.
        if (identity == 0) {
            trefreshlists& lists = refreshLists();
            tautolock lock(lists.lock);
            lists.missingIds.push_back(task->iid);
            continue;
        }
        // An unchanged identity means the stored facts still hold, so without force the file is
        // not parsed again.
        if (force || identity != task->hashId)
            rewriteTask(*task, path, identity, db);
    }
}

// Builds the task list. A file with a valid cached record becomes a single task taken from memory;
// a file without one is searched by its exact path, and anything else as a prefix, so D:/pics
// becomes D:/pics*. With no path, the list is filled by the database load.
int tmediainfodb::refreshCacheFilesAndWriteDB(CppSQLite3DB* db, int unused, int resume, const char* path, int flags)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tmediainfodb::refreshCacheFilesAndWriteDB");
    if (cancelled())
        return 0;
    tmediainfolist tasks;
    if (path && path[0]) {
        updateloadcacheIfNeeded(true);
        TWideString wide = fileNameToWide(path);
        tfileinfo info;
        const bool isFile = tfileutils::getFileInfo(wide.c_str(), info) == 1 && info.kind == 1;
        if (isFile) {
            tmediainfoitem record = mediainfo_cache_getCopy(wide.c_str());
            if (record.m_valid) {
                std::unique_ptr<tmediainfotask> task(new tmediainfotask);
                task->iid = int64_t(record.m_iid);
                task->hashId = record.m_hashId;
                task->width = record.m_width;
                task->height = record.m_height;
                std::copy(record.m_imageHash, record.m_imageHash + 16, task->imageHash);
                task->path = path;
                task->storedText = record.m_storedText;
                tasks.append(std::move(task));
            }
        }
        if (tasks.count() == 0) {
            if (!isFile)
                wide += u"*";
            mediainfo_cache_findlist(&tasks, wide.c_str());
        }
    } else {
        // Dirty records must become rows first, or the load that follows would not find them in
        // the database.
        mediainfo_cache_dump(nullptr);
        updateLoadCacheStatic(&tasks, nullptr, true);
    }
    return refreshCacheFilesAndWriteDB(db, &tasks, unused, resume, flags);
}

int tmediainfodb::refreshCacheFilesAndWriteDB(CppSQLite3DB* db, tmediainfolist* tasks, int, int resume, int flags)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tmediainfodb::refreshCacheFilesAndWriteDB");
    if (cancelled() || !db)
        return 0;
    s_refreshRunning = 1;
    notifyCacheState(dsMediaTidyBegin);
    MLOG(MLOG_INFO, kTag, "%s", "刷新媒体信息缓存数据库...");
    if (db->beginTransaction() < 1) {
        // Busy: rows rewritten outside a transaction would commit one by one.
        MLOG(MLOG_ERROR, kTag, "%s", "refreshCacheFilesAndWriteDB(),no transaction, refresh left out.");
        s_refreshRunning = 0;
        notifyCacheState(dsDone);
        return 0;
    }
    // Shared with earlier runs, so it is reset before any worker can set it.
    s_statementFailed = false;
    const int total = tasks->count();
    MLOG(MLOG_INFO, kThreadTag, "resetIndex:%d", resume);
    {
        tautolock lock(tasks->lock());
        // A resume index outside the list starts over: with 50 tasks, 49 handles the last one and
        // 50 goes back to 0.
        if (resume >= total || resume < 0)
            resume = 0;
        g_cursor.next = size_t(resume);
        g_cursor.position = resume;
    }
    {
        trefreshlists& lists = refreshLists();
        tautolock lock(lists.lock);
        lists.changedPaths.clear();
        lists.missingIds.clear();
        lists.written = 0;
    }
    s_workerCount = 0;
    const bool force = (flags & MEDIA_REFRESH_FORCE) != 0;
    const bool reload = (flags & MEDIA_REFRESH_RELOAD) != 0;
    runWorkers(tasks, db, force, total);

    std::vector<int64_t> missing;
    int written = 0;
    {
        trefreshlists& lists = refreshLists();
        tautolock lock(lists.lock);
        missing = lists.missingIds;
        written = lists.written;
    }
    // Done before the transaction ends, so removed and rewritten rows stand or fall together.
    dropMissingRows(db, missing, reload);
    // A reload reads the cache from the database again at the end, so patching it here would be
    // wasted.
    if (!reload)
        patchMemoryCache(tasks, force);
    if (s_statementFailed.load())
        db->rollbackTransaction();
    else
        db->commitTransaction();
    notifyCacheStateResult(dsMediaTidyFinished, taskPosition(tasks), total, written, int(missing.size()), 0);
    if (written >= 1)
        MLOG(MLOG_INFO, kTag, "写入了%d条媒体信息缓存记录。", written);
    // SQLite refuses VACUUM inside a transaction; if the caller still has an outer one open, the
    // depth is not 0 and the step is left out.
    if (!(flags & MEDIA_REFRESH_NO_VACUUM) && db->transactionDepth() == 0)
        db->execDML("VACUUM");
    // A cancelled run gives 0, although the rows it rewrote before stopping have gone through the
    // same commit above.
    const int result = s_refreshCancel.load() ? 0 : 1;
    s_refreshRunning = 0;
    notifyCacheState(dsDone);
    // Comes after the transaction has been settled, so the cache is filled from the rows that
    // stand.
    if (reload)
        updateLoadCacheStatic(nullptr, nullptr, false);
    return result;
}
