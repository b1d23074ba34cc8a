// The tidy of the hash and thumbnail cache and its worker threads.

#include "vexolib/caches/tvexodb_freshthead.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/core/thumbsize.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/twidestrings.h"
#include "zarn_db/ttable.h"

namespace {

// Checks the rows of the hash and thumbnail cache against the files on disk and brings table,
// thumb files and in-memory row cache back into line. The tidy loads the rows, opens one
// transaction and starts workers that take rows from a shared cursor, then drop, keep or remake
// them. The workers leave their findings in a ttidycontext under its lock: thumb files to keep,
// thumb files to delete and row ids to drop. After the last worker has ended, the tidy may walk
// the thumb folder, then deletes the collected files and rows and commits.
const char* const kTag = "vaxi.db";
const char* const kThreadTag = "vexodb.freshthread";

std::u16string textOf(const TWideString& text) { return std::u16string(text.c_str(), size_t(text.length())); }
TAnsiString bytesOf(const TWideString& path) { return fileNameToBytes(path); }

bool fileExists(const TWideString& path)
{
    struct stat st;
    return lstat(tfileutils::pathBytes(path.c_str()).c_str(), &st) == 0;
}

// Decodes the file again as the thumbnail reader would; never throws.
bool remakeThumb(const TWideString& path, bool isVideo, int thumbWidth, int thumbHeight, bool useSystemThumb,
                 cv::Mat& mat, int& srcWidth, int& srcHeight)
{
    try {
        return readMatFromFile(path.c_str(), isVideo, mat, srcWidth, srcHeight, false, thumbWidth, thumbHeight,
                               useSystemThumb ? THUMB_ORDER_SYSTEM_FIRST : THUMB_ORDER_SYSTEM_LAST, false, false)
            && !mat.empty();
    } catch (const cv::Exception& e) {
        MLOG(MLOG_ERROR, kThreadTag, "remake thumb failed:%s,%s", bytesOf(path).c_str(), e.what());
        mat.release();
        return false;
    }
}

// ---- the thumb-file walk ----------------------------------------------------

struct twalkcontext {
    // The folder search hands its callback one untyped pointer; this struct carries the tidy's
    // context through it.
    ttidycontext* tidy { nullptr };
};

// The caller must hold the context's lock, since this takes none itself. The set turns away a path
// queued twice, and the vector keeps the paths in the order they were found.
void addToDeleteSet(ttidycontext& context, const TWideString& path, const char* alreadyLine)
{
    if (!context.deleteSet.insert(textOf(path)).second) {
        MLOG(MLOG_VERBOSE, kThreadTag, alreadyLine, bytesOf(path).c_str());
        return;
    }
    context.deleteOrder.push_back(path);
}

// A valid thumb file holds a 64 x 64 thumbnail and nothing else.
bool isValidThumbFile(const char16_t* path, int64_t size)
{
    // The size test comes first so that a file of the wrong length is turned down without being
    // opened. With 64 rows of 192 bytes the expected size is 6 + 64 * 192 = 12294.
    if (size != kThumbFileSize)
        return false;
    int fd = open(tfileutils::pathBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t header[6];
    bool ok = read(fd, header, sizeof header) == ssize_t(sizeof header);
    close(fd);
    // Header bytes 2 to 5 hold the number of values in a row, lowest byte first: 192 is stored as
    // C0 00 00 00. The first two bytes are not checked.
    uint32_t rowValues = uint32_t(header[2]) | uint32_t(header[3]) << 8 | uint32_t(header[4]) << 16
                       | uint32_t(header[5]) << 24;
    return ok && rowValues == uint32_t(kThumbFileRowValues);
}

// Judges one file of the folder walk: it stays when a row has registered its path and its format
// is right, and is queued for deletion otherwise. Returning 0 ends the walk at the break flag, 1
// goes on to the next file.
int checkThumbFileOnTidy(const char16_t* path, const tfileinfo& info, void* data)
{
    ttidycontext& context = *static_cast<twalkcontext*>(data)->tidy;
    if (g_imgcache_break_refresh.load()) {
        MLOG(MLOG_INFO, kTag, "%s", "cancel refreshCacheFilesAndWriteDB.enumeratefiles req.");
        return 0;
    }
    int64_t now = zarn::monotonicMilliseconds();
    // Both limits must be passed: more than 100 files since the last report and at least two
    // seconds. A fast walk is held back by the time, a slow one by the count.
    if (context.walkCount > 100 && now - context.walkReportMs >= 2000) {
        notifyCacheState(dsTidyProgress, context.walkIndex, context.progressTotal);
        context.walkCount = 0;
        context.walkReportMs = now;
    }
    ++context.walkCount;
    ++context.walkIndex;
    TWideString file(path);
    bool expected;
    {
        // The lock covers the lookup alone; the file is opened and read below without it.
        tautolock lock(context.lock);
        expected = context.expectedThumbs.count(textOf(file)) != 0;
    }
    if (!expected) {
        MLOG(MLOG_VERBOSE, kTag, "will del missing-record thumb:%s", bytesOf(file).c_str());
    } else if (!isValidThumbFile(path, info.size)) {
        MLOG(MLOG_VERBOSE, kTag, "will del invalid thumb:%s", bytesOf(file).c_str());
    } else {
        return 1;
    }
    tautolock lock(context.lock);
    addToDeleteSet(context, file, "del.thumb already added:%s");
    return 1;
}

// ---- the tidy's steps -------------------------------------------------------

void prepareContext(ttidycontext& context, int start, int checkFlags)
{
    tautolock lock(context.lock);
    context.rows = &g_thumbdb_rows.rows;
    const int n = int(context.rows->size());
    // With the folder walk the bar has two halves, rows first and thumb files second: 500 rows
    // give a total of 1000, and the walk counts on from where the rows ended.
    context.progressTotal = (checkFlags & TIDY_THUMB_WALK) ? 2 * n : n;
    // The unsigned comparison catches negative values too: -1 becomes 4294967295, which is not
    // below the row count. Such a start, or one at or past the end, begins at row 0.
    if (unsigned(start) < unsigned(n)) {
        context.cursor = size_t(start);
        context.progressIndex = start;
    } else {
        context.cursor = 0;
        context.progressIndex = 0;
    }
}

// Swapping empties the shared list, so a path is reported once. Null means there is nothing new;
// otherwise the caller gets a newly allocated vector, which it passes on with the progress notice.
std::vector<TWideString>* takeRemadePaths(ttidycontext& context)
{
    tautolock lock(context.lock);
    if (context.remadePaths.empty())
        return nullptr;
    std::vector<TWideString>* paths = new std::vector<TWideString>;
    paths->swap(context.remadePaths);
    return paths;
}

// Starts the workers on the caller's handle, so their writes go into the transaction the tidy has
// already opened. Returns how many really started.
int startWorkers(ttidycontext& context, tvexodb* handle, int force, int checkFlags, int threadCount)
{
    // Without a given count one processor is left free, but at least one worker runs: 8 processors
    // give 7 workers, 1 processor gives 1.
    int count = threadCount > 0 ? threadCount : zarn::getProcessorCount() - 1;
    count = std::max(count, 1);
    const bool useSystemThumb = g_use_system_thumb;
    int started = 0;
    for (int i = 0; i < count; ++i) {
        // Counted before the thread exists, because the worker's destructor lowers the counter. A
        // worker that fails to start is deleted below and so takes its own count back; counting
        // after start() could let the waiting loop see zero too early.
        ++g_refresh_thread_count;
        trefreshthread* worker = new trefreshthread(force, checkFlags, useSystemThumb, handle, &context);
        if (worker->start())
            ++started;
        else
            delete worker;
    }
    return started;
}

// Blocks until the worker counter is back at zero, looking every half second. Remade paths that
// miss the last report here stay in the context, and the tidy sends them after this returns.
void reportProgressUntilWorkersEnd(ttidycontext& context)
{
    int lastReported = 0;
    int64_t lastReportMs = zarn::monotonicMilliseconds();
    while (g_refresh_thread_count.load() > 0) {
        int index;
        {
            tautolock lock(context.lock);
            index = context.progressIndex;
        }
        int64_t now = zarn::monotonicMilliseconds();
        if (index - lastReported > 30 && now - lastReportMs >= 2000) {
            notifyCacheStatePaths(dsTidyProgress, index, context.progressTotal, takeRemadePaths(context));
            lastReported = index;
            lastReportMs = now;
        }
        zarn::sleepMilliseconds(500);
    }
}

// Starts the deletion of the collected thumb files for good; the tidy waits
// for it before it ends.
zarn::tthreadhandle startThumbDeletion(ttidycontext& context)
{
    // Read without the lock: the workers have ended by now and the walk is over.
    if (context.deleteOrder.empty())
        return nullptr;
    TWideStrings files;
    for (const TWideString& file : context.deleteOrder) {
        if (isThumbFileInsideCacheFolder(file))
            files.add(file.c_str());
        else
            MLOG(MLOG_WARNING, kTag, "thumb file outside the cache folder is left:%s", bytesOf(file).c_str());
    }
    if (files.count() == 0)
        return nullptr;
    // The list is captured by value, so the thread works on its own copy and not on the context,
    // which lives on the tidy's stack.
    return zarn::postRunThread([files] { files.deleteFileList(false); }, 0);
}

// Brings the row cache in line with the tidied rows: dropped rows leave it,
// the newest row of each key (the first in the list) is copied into it.
void updateRowCache(const ttidycontext& context)
{
    tautolock lock(g_thumbdb_cache_lock);
    std::unordered_set<int64_t> dropped(context.droppedIds.begin(), context.droppedIds.end());
    for (auto it = g_thumbdb_cache.rows.begin(); it != g_thumbdb_cache.rows.end();) {
        if (dropped.count(it->second.IID))
            it = g_thumbdb_cache.rows.erase(it);
        else
            ++it;
    }
    // Read once before the loop, so that all rows are treated by the same load state.
    const bool loaded = g_imgcache_load_state.load() == LOAD_STATE_LOADED;
    std::unordered_set<std::string> seen;
    for (const tvexodbrow& row : *context.rows) {
        if (dropped.count(row.item.IID))
            continue;
        std::string key(row.key.c_str(), size_t(row.key.length()));
        // Marks the key as seen even when the cache lacks it, so an older row of the same key
        // further down cannot overwrite the newer one. Dropped rows are skipped before this, so
        // they don't hide an older row that stays.
        if (!seen.insert(key).second)
            continue;
        auto found = g_thumbdb_cache.rows.find(key);
        if (found != g_thumbdb_cache.rows.end()) {
            found->second = row.item;
        } else {
            ZASSERT_AT("tvexodb::refreshCacheFilesAndWriteDB");
            // A loaded cache takes the row; an unloaded one gets all rows at its load.
            if (loaded)
                g_thumbdb_cache.rows.emplace(key, row.item);
        }
    }
}

} // namespace

// ---- bookkeeping ------------------------------------------------------------

void registerTidyThumb(ttidycontext& context, const TWideString& thumb, const TAnsiString& key)
{
    // The folder walk spares the paths registered here. When two rows name the same thumb file,
    // the first key stays in the map and the second is only logged.
    tautolock lock(context.lock);
    auto inserted = context.expectedThumbs.emplace(textOf(thumb), key);
    if (!inserted.second)
        MLOG(MLOG_VERBOSE, kThreadTag, "updatecache,thumb file is alread in cachetmp:%s,other:%s",
             bytesOf(thumb).c_str(), inserted.first->second.c_str());
}

// Marks a thumb file for deletion; the file itself is removed after the workers have ended. The
// source path serves the log line alone.
void queueTidyThumb(ttidycontext& context, const TWideString& thumb, const TWideString& source)
{
    tautolock lock(context.lock);
    addToDeleteSet(context, thumb, "orphan thumb already added:%s");
    MLOG(MLOG_VERBOSE, kThreadTag, "will del orphan thumb:%s,src:%s", bytesOf(thumb).c_str(),
         bytesOf(source).c_str());
}

// Guards the permanent deletion: a path passes only as folder, one subfolder and a file name.
// Under the cache folder "ab/x.dat" passes, while "x.dat" and "a/b/x.dat" are refused.
bool isThumbFileInsideCacheFolder(const TWideString& thumb)
{
    std::string folder = tfileutils::pathBytes(tvexodb::getThumbCacheDir().c_str());
    std::string path = tfileutils::pathBytes(thumb.c_str());
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // The cache folder's path ends with "/", so the rest starts right at the subfolder's name.
    std::string rest = path.substr(folder.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || rest.find('/', slash + 1) != std::string::npos)
        return false;
    if (rest.compare(0, slash, "..") == 0 || rest.compare(0, slash, ".") == 0)
        return false;
    // lstat does not follow links, so a cache folder or subfolder that is a symbolic link is
    // refused, and files in the link's target are left alone.
    struct stat st;
    std::string top = folder.substr(0, folder.size() - 1);
    if (lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::string sub = folder + rest.substr(0, slash);
    return lstat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the worker -------------------------------------------------------------

trefreshthread::trefreshthread(int force, int checkFlags, bool useSystemThumb, tvexodb* handle,
                               ttidycontext* context)
    : zarn::TThread("trefreshthread", FLAG_DEL_AUTO)
    , m_force(force)
    , m_checkFlags(checkFlags)
    , m_useSystemThumb(useSystemThumb)
    , m_handle(handle)
    , m_context(context)
{
}

trefreshthread::~trefreshthread()
{
    // The counter must drop last. At zero the tidy goes on and later destroys the context, so no
    // worker may still be using it by then.
    stopBeforeDestroy();
    --g_refresh_thread_count;
}

// Hands out each row index once, under the lock. The worker that got a row can therefore change
// its fields later without locking.
bool trefreshthread::takeRow(tvexodbrow*& row, TWideString& key)
{
    tautolock lock(m_context->lock);
    if (m_context->cursor >= m_context->rows->size()) {
        MLOG(MLOG_INFO, kThreadTag, "%s", "trefreshthread,meet end.");
        return false;
    }
    row = &(*m_context->rows)[m_context->cursor];
    key = fileNameToWide(row->key.c_str(), row->key.length());
    ++m_context->cursor;
    ++m_context->progressIndex;
    return true;
}

void trefreshthread::run()
{
    tvexodbrow* row = nullptr;
    TWideString key;
    while (takeRow(row, key)) {
        // Checked after a row is taken, so at a break that row counts as progress but is left
        // unexamined.
        if (g_imgcache_break_refresh.load()) {
            MLOG(MLOG_INFO, kThreadTag, "%s", "cancel refreshCacheFilesAndWriteDB req.");
            return;
        }
        examineRow(*row, key);
    }
}

// Settles one row: it is left as it is, dropped because its file no longer qualifies, or remade
// from the file. Whichever way it goes, its thumb file is registered or queued along the way, so
// that the deletion step knows what to do with it.
void trefreshthread::examineRow(tvexodbrow& row, const TWideString& key)
{
    TWideString path;
    int thumbWidth = 0, thumbHeight = 0;
    const bool split = splitCacheKey(key, path, thumbWidth, thumbHeight);
    bool shared = false;
    const TWideString thumb = tvexodb::existingThumbFile(key, row.item.hashid, &shared);
    const bool picture = isImageFile(path.c_str());
    // Without TIDY_ALL_ROWS the row's kind decides: with TIDY_PICTURES alone, a video row is not
    // examined. Its thumb file must still be registered, or the folder walk would delete it as
    // unclaimed.
    const bool fully = (m_checkFlags & TIDY_ALL_ROWS) || (m_checkFlags & (picture ? TIDY_PICTURES : TIDY_OTHERS));
    if (!fully) {
        registerTidyThumb(*m_context, thumb, row.key);
        return;
    }
    int64_t size = 0;
    // A key without "|" gives no path to look up and gets 0, the same value as a missing file. The
    // call also fills in the size used by the test below.
    const uint64_t validityKey = split ? getFileHashId(path.c_str(), m_useSystemThumb, &size) : 0;
    const bool thumbExists = fileExists(thumb);
    if (!split || thumbWidth <= 0 || thumbHeight <= 0 || validityKey == 0
        || !isThumbCachedFile(size, row.item.width, row.item.height)) {
        {
            tautolock lock(m_context->lock);
            // Only the id is noted here; the tidy deletes these rows together once the workers are
            // done.
            m_context->droppedIds.push_back(row.item.IID);
        }
        if (thumbExists)
            queueTidyThumb(*m_context, thumb, path);
        else
            MLOG(MLOG_DEBUG, kThreadTag, "thumb file is not exists:%s", bytesOf(thumb).c_str());
        return;
    }
    // The validity key comes from size and write time, so a different key means the file has
    // changed. The old thumb file carries the old key in its name and is queued for deletion.
    const bool unchanged = validityKey == row.item.hashid;
    if (unchanged)
        registerTidyThumb(*m_context, thumb, row.key);
    else if (thumbExists)
        queueTidyThumb(*m_context, thumb, path);
    else
        MLOG(MLOG_DEBUG, kThreadTag, "thumb file is not exists:%s", bytesOf(thumb).c_str());
    // An unforced tidy stops here for a row that is in order. An unchanged file whose thumb file
    // is missing goes on and has it made again.
    if (!m_force && unchanged && thumbExists)
        return;
    cv::Mat mat;
    int srcWidth = 0, srcHeight = 0;
    if (!remakeThumb(path, !picture, thumbWidth, thumbHeight, m_useSystemThumb, mat, srcWidth, srcHeight))
        return;
    // The third hash is not calculated by the tidy and is written as zeros.
    uint8_t hash1[16], hash2[16], hash3[16] = {};
    storeHash(hash1, calculateImageHash(mat, IMAGE_HASH_DCT));
    storeHash(hash2, calculateImageHash(mat, IMAGE_HASH_HUE_SAT));
    if (!tvexodb::writeFileRecord(m_handle, key, row.item.IID, mat, validityKey, thumbWidth, thumbHeight, srcWidth,
                                  srcHeight, hash1, hash2, hash3))
        return;
    // The new validity key gives the thumb file a new name, which has to be registered before the
    // folder walk starts. For an unchanged file the name was registered above.
    if (!unchanged)
        registerTidyThumb(*m_context, tvexodb::getThumbFilePath(key, validityKey, false), row.key);
    {
        tautolock lock(m_context->lock);
        // The paths are reported for changed files of an unforced tidy; a forced one adds to the
        // written count alone.
        if (!unchanged && !m_force)
            m_context->remadePaths.push_back(path);
        ++m_context->written;
    }
    // The loaded row must follow the table, because updateRowCache later copies it into the row
    // cache.
    row.item.hashid = validityKey;
    row.item.width = srcWidth;
    row.item.height = srcHeight;
    memcpy(row.item.imagehash, hash1, 16);
    memcpy(row.item.imagehash2, hash2, 16);
}

// ---- the tidy -----------------------------------------------------------------

bool tvexodb::refreshCacheFilesAndWriteDB(tvexodb* handle, int operation, int force, int start, const char* filter,
                                          int threadCount, int checkFlags)
{
    MLOG_SCOPE(MLOG_DEBUG, kTag, "tvexodb::refreshCacheFilesAndWriteDB");
    if (g_imgcache_break_refresh.load()) {
        MLOG(MLOG_INFO, kTag, "%s", "refreshCacheFilesAndWriteDB(),cancel by other req.");
        return false;
    }
    CppSQLite3DB* db = handle ? handle->connection() : nullptr;
    if (!db)
        return false;
    updateLoadCacheStatic(&g_thumbdb_rows, true, filter);
    g_imgcache_refresh_state = operation;
    notifyCacheState(dsTidyBegin);
    MLOG(MLOG_INFO, kTag, "%s", "刷新文件缓冲数据库...");
    if (db->beginTransaction() < 1) {
        // Busy: rows rewritten outside a transaction would commit one by one.
        MLOG(MLOG_ERROR, kTag, "%s", "refreshCacheFilesAndWriteDB(),no transaction, tidy left out.");
        g_thumbdb_rows.rows.clear();
        g_imgcache_refresh_state = REFRESH_STATE_NONE;
        notifyCacheState(dsDone);
        return false;
    }

    ttidycontext context;
    prepareContext(context, start, checkFlags);
    startWorkers(context, handle, force, checkFlags, threadCount);
    reportProgressUntilWorkersEnd(context);
    if (std::vector<TWideString>* paths = takeRemadePaths(context))
        notifyCacheStatePaths(dsTidyProgress, context.progressIndex, context.progressTotal, paths);
    const int rowPhaseIndex = context.progressIndex;

    // The walk deletes every thumb file no examined row claims: with a folder
    // filter only that folder's rows were examined, so the walk would take
    // the thumb files of every other folder with it.
    const bool filtered = filter && filter[0];
    if (filtered && (checkFlags & TIDY_THUMB_WALK))
        MLOG(MLOG_INFO, kTag, "refreshCacheFilesAndWriteDB(),thumb-file walk left out for the folder:%s", filter);
    if ((checkFlags & TIDY_THUMB_WALK) && !filtered) {
        // The walk's progress goes on from the last row index instead of starting again at zero.
        context.walkIndex = rowPhaseIndex;
        context.walkReportMs = zarn::monotonicMilliseconds();
        twalkcontext walk { &context };
        tfileutils::searchFiles(checkThumbFileOnTidy, &walk, getThumbCacheDir().c_str(), "*.dat");
    }
    notifyCacheState(dsTidyThumbFiles);
    const int filesQueued = int(context.deleteOrder.size());
    zarn::tthreadhandle deletion = startThumbDeletion(context);

    const int dropped = int(context.droppedIds.size());
    if (dropped > 0) {
        ttable::deleteByIIDs(db, "imghash", context.droppedIds.data(), dropped);
        MLOG(MLOG_INFO, kTag, "移除%d条不存在的文件缓冲记录。", dropped);
    }
    // With TIDY_RELOAD the whole cache is loaded again at the end, so patching single rows would
    // be wasted work.
    if (!(checkFlags & TIDY_RELOAD))
        updateRowCache(context);
    db->commitTransaction();
    zarn::twaitfor wait;
    wait.tag = kTag;
    wait.what = "waiting for deleting files...";
    wait.pollMs = 100;
    zarn::waitUntil([&deletion] { return !zarn::IsThreadExit(deletion); }, wait);
    const int written = context.written;
    // Must come before the rows are cleared, because context.rows points at that same list and its
    // size is reported here.
    notifyCacheStateResult(dsTidyFinished, rowPhaseIndex, int(context.rows->size()), written, dropped, filesQueued);
    g_thumbdb_rows.rows.clear();
    if (written > 0)
        MLOG(MLOG_INFO, kTag, "写入了%d条文件缓冲记录。", written);
    // SQLite refuses VACUUM inside a transaction, so it runs only when no outer one is still open
    // after the commit.
    if (db->transactionDepth() == 0)
        db->execDML("VACUUM");
    // A break does not roll back: rows already rewritten or dropped are committed above, and the
    // caller learns of the early stop from the false result.
    const bool broken = g_imgcache_break_refresh.load();
    g_imgcache_refresh_state = REFRESH_STATE_NONE;
    notifyCacheState(dsDone);
    if (checkFlags & TIDY_RELOAD)
        updateLoadCacheStatic(&g_thumbdb_cache, false, nullptr);
    return !broken;
}
