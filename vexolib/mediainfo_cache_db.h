#pragma once
// The database half of the media-facts cache: mediacom/exif.db (table
// mediainfotb, one appended row per dump of a record, the newest row of a
// path being the valid one), its per-thread connections, the load into the
// memory cache and the dump of changed records. Log tag "mediainfo".

#include <cstdint>
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

class CppSQLite3DB;
class tmediainfolist;

// Progress of a dump: (0, position, total, path, 0).
typedef void (*tmediainfodumpprogress)(int64_t, int64_t position, int64_t total, const char16_t* path, int64_t);

class tmediainfodb {
public:
    // This thread's object, opened on first use; null when the database
    // cannot be opened (the next call tries again).
    static tmediainfodb* singletonInThread();
    static void releaseInstanceInThread();
    // Opens the database under the data root into the slot; true at once
    // when the slot already holds a connection.
    static bool initdb(CppSQLite3DB*& slot, const TWideString& dataRoot);
    // The upgrade callback of the schema layer.
    static int onUpgradeTable(CppSQLite3DB* db, int oldVersion);
    ~tmediainfodb();

    CppSQLite3DB* connection() const { return m_db; }

    // Loading: once per process on first need (wait: on this thread).
    static void updateloadcacheIfNeeded(bool wait);
    static void waitUpdateLoadCacheFinished();
    // With `out` null fills the memory cache, else appends task records to
    // `out`. `filter` (UTF-8) keeps rows whose path contains it.
    static void updateLoadCacheStatic(tmediainfolist* out, const char* filter, bool keepRefresh);
    static void updateLoadCache(CppSQLite3DB* db, tmediainfolist* out, const char* filter, bool keepRefresh);

    // The refresh (tmediainfo_refreshthread.cpp). 1 ran to its end, 0 cancelled.
    static int refreshCacheFilesAndWriteDB(CppSQLite3DB* db, int unused, int resume, const char* path, int flags);
    static int refreshCacheFilesAndWriteDB(CppSQLite3DB* db, tmediainfolist* tasks, int unused, int resume,
                                           int flags);
    // Library end: cancels loads and refreshes and empties the memory cache.
    static void clearTaskResultList();

private:
    tmediainfodb() = default;

    CppSQLite3DB* m_db { nullptr };  // owned: one reference
};

// Writes every dirty record of the memory cache as a new row.
void mediainfo_cache_dump(tmediainfodumpprogress progress);

// The file identity: size + low and high dword of the write time; 0 when the
// file cannot be found. *size receives the size when given.
uint64_t getMediaFileHashId(const char16_t* path, int64_t* size = nullptr);

// The minfo text of the path's cached record when it is dirty (not yet
// written), else empty. Takes the media cache lock; leaves the flag alone.
TAnsiString mediainfo_cache_dirtyJson(const char16_t* path);
