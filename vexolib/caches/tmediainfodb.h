#pragma once
// The media-facts cache database mediacom/exif.db (table mediainfotb): one
// connection a thread, kept in a thread-local slot, the load of its rows into
// the memory cache (mediainfocache.h) and the upgrade of old files. Every dump
// of a record appends a row; the newest row of a path is the valid one and
// the load deletes the others. Log tag "mediainfo".

#include <cstdint>
#include "vexolib/mediafacts/mediafacts.h"
#include "vexolib/caches/tcachehandle.h"
#include "zarn_common/twidestring.h"

class CppSQLite3DB;
class tmediainfolist;

// The handle: singletonInThread, releaseInstanceInThread and connection()
// come from tcachehandle, written once for both caches.
class tmediainfodb : public tcachehandle<tmediainfodb> {
public:
    // Opens the database under the data root into the slot; true at once
    // when the slot already holds a connection.
    static bool initdb(CppSQLite3DB*& slot, const TWideString& dataRoot);
    // The upgrade callback of the schema layer.
    static int onUpgradeTable(CppSQLite3DB* db, int oldVersion);

    // Loading: once per process on first need, on this thread when `wait`,
    // else on a background thread after delayMs.
    static void updateloadcacheIfNeeded(bool wait, int delayMs = 1000);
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
    // Tests only: the cache loads again on its next use.
    static void resetLoadStateForTesting();

private:
    friend class tcachehandle<tmediainfodb>;
    static constexpr const char* kReleaseScope = "tmediainfodb::releaseInstanceInThread";

    tmediainfodb() = default;
    static tcacheconnection& connections();
    static bool openHandle(tmediainfodb* handle);
};

