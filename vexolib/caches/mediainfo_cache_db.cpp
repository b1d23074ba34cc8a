/*
 * Moves dirty records from the media-facts memory cache into mediainfotb. A dump claims the
 * running flag, takes the cache lock, and walks the records inside one transaction on this
 * thread's connection, clearing each dirty flag as it inserts the row. Only the end of the
 * transaction tells whether the rows stand, and if they do not, the cleared flags are set again.
 * Text not yet written can be fetched for a single path under the same lock.
 */
#include "vexolib/caches/mediainfo_cache_db.h"

#include <atomic>
#include <vector>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/caches/tmediainfodb.h"
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "vexolib/caches/vexocachecommon.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"
#include "zarn_db/ttransactionguard.h"

namespace {

const char* const kTag = "mediainfo";

// Whoever sets this must clear it on each way out, or later dumps would be ignored.
std::atomic<bool> s_dumpRunning { false };

} // namespace

bool mediainfo_cache_dumpRunning()
{
    return s_dumpRunning.load();
}

// ---- the dump -----------------------------------------------------------------

TAnsiString mediainfo_cache_dirtyJson(const char16_t* path)
{
    tautolock lock(mediainfo_cache_lock());
    tmediainfoitem* record = mediainfo_cache_find(path);
    if (!record || !record->m_dirty)
        return TAnsiString();
    return record->toJson();
}

namespace {

struct tdumpwriter {
    CppSQLite3DB* db { nullptr };
    tmediainfodumpprogress progress { nullptr };
    int64_t total { 0 };
    // Counts records visited, clean ones included, to match total; count below takes in just the
    // dirty ones.
    int64_t position { 0 };
    int64_t lastCallMs { 0 };
    bool called { false };
    bool failed { false };
    unsigned long long count { 0 };
    // Records whose flag this dump cleared: set again when the rows do not stand.
    std::vector<tmediainfoitem*> cleared;
};

void dumpRecord(tdumpwriter& writer, const TWideString& path, tmediainfoitem& record)
{
    ++writer.position;
    if (!record.m_dirty)
        return;
    record.m_dirty = 0;
    writer.cleared.push_back(&record);
    TAnsiString text = record.toJson();
    uint8_t identity[8];
    // A stored id of 0 means none is known yet, so it is worked out from the file. The bytes go
    // least significant first: 0x0102 becomes 02 01 00 and so on.
    storeLe64(identity, record.m_hashId ? record.m_hashId : getMediaFileHashId(path.c_str()));
    TAnsiString name = fileNameToBytes(path);
    // These entries point into the locals above, which must live until the statement has run.
    const sqlite3_param params[4] = {
        { name.c_str(), name.length(), SQLITE_TEXT },
        { identity, 8, SQLITE_BLOB },
        { record.m_imageHash, 16, SQLITE_BLOB },
        { text.c_str(), text.length(), text.isEmpty() ? 0 : SQLITE_BLOB },
    };
    TAnsiString sql;
    sql.format("INSERT INTO mediainfotb VALUES(NULL,?,?,%d,%d,?,?)", record.m_width, record.m_height);
    // A failure does not stop the walk; it is remembered and turns the whole transaction into a
    // roll-back.
    if (writer.db->execDML(sql.c_str(), params, 4) < 0)
        writer.failed = true;
    ++writer.count;
    int64_t now = cacheClockMs();
    // Reports on the first row written, then when more than 1000 ms have passed: with rows at 0,
    // 400 and 1001 ms, the first and third report.
    if (writer.progress && (!writer.called || now - writer.lastCallMs > 1000)) {
        writer.progress(0, writer.position, writer.total, path.c_str(), 0);
        writer.called = true;
        writer.lastCallMs = now;
    }
}

} // namespace

void mediainfo_cache_dump(tmediainfodumpprogress progress)
{
    bool idle = false;
    // Test and set in one atomic step, so of two simultaneous callers just one goes on.
    if (!s_dumpRunning.compare_exchange_strong(idle, true)) {
        MLOG(MLOG_INFO, kTag, "%s", "mediainfo_cache_dump,dumping is already running,so ignore.");
        return;
    }
    // Held until the function returns, which keeps the pointers in writer.cleared usable for
    // restoring the flags.
    tautolock lock(mediainfo_cache_lock());
    tmediainfodb* media = tmediainfodb::singletonInThread();
    if (!media) {
        s_dumpRunning = false;
        return;
    }
    tdumpwriter writer;
    writer.db = media->connection();
    writer.progress = progress;
    writer.total = int64_t(mediainfo_cache_count());
    ttransactionGuard guard(writer.db);
    if (guard.active())
        mediainfo_cache_forEachNoLock(
            [&writer](const TWideString& path, tmediainfoitem& record) { dumpRecord(writer, path, record); });
    // Must come before end(), which chooses between commit and roll-back.
    if (writer.failed)
        guard.setFailed();
    if (!guard.end()) {
        // Nothing was written: the records stay dirty for the next dump.
        for (tmediainfoitem* record : writer.cleared)
            record->m_dirty = 1;
        MLOG(MLOG_ERROR, kTag, "mediainfo_cache_dump,%d records not written, kept for the next dump",
             int(writer.cleared.size()));
        writer.count = 0;
    }
    MLOG(MLOG_INFO, kTag, "增加%llu条媒体信息缓存记录", writer.count);
    s_dumpRunning = false;
}
