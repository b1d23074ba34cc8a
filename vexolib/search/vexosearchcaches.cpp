/*
 * Takes a search through its two caches, from starting the loads to releasing each thread's
 * instances. The loads, lookups and dump of tvexodb depend on g_use_cache_db, while tmediainfodb
 * is loaded and waited for in either case.
 */
#include "vexolib/search/vexosearchcaches.h"

#include <cstring>
#include "vexolib/core/thumbsize.h"
#include "vexolib/core/timagehash.h"
#include "vexolib/caches/tmediainfodb.h"
#include "vexolib/caches/tvexodb.h"
#include "vexolib/caches/tvexodbstate.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/caches/vexocacherequests.h"
#include "vexolib/caches/vexothumbcache.h"
#include "zarn_common/mlog.h"

void searchCachesStartLoads()
{
    tmediainfodb::updateloadcacheIfNeeded(false, 0);
    if (g_use_cache_db)
        tvexodb::updateloadcacheIfNeeded(0);
}

void searchCachesWaitReady()
{
    notifyStopAndWaitRefreshDBOperation();
    // The search sits here until the rows are read: woken by the end of the
    // load, logged twice a second.
    while (g_imgcache_loading.load()) {
        MLOG(MLOG_DEBUG, "vaxi.db", "%s", "notifyStopAndWaitRefreshDBOperation():wait for g_imgcache_loading...");
        // Returns when the flag falls or after 500 ms; the loop tests the flag again, so a timeout
        // only leads to another stop request and another wait.
        cacheLoadSignal().waitUntil([] { return !g_imgcache_loading.load(); }, 500);
        notifyStopAndWaitRefreshDBOperation();
    }
    if (g_use_cache_db)
        tvexodb::waitUpdateLoadCacheFinished();
    tmediainfodb::waitUpdateLoadCacheFinished();
}

// The hash is written only on a hit. Width and height go straight to the lookup, so do not rely on
// them after false.
bool searchCachesFindHash(const tvexoitem& item, timagehash& hash, int& width, int& height)
{
    uint8_t bytes[16];
    if (!g_use_cache_db || !tvexodb::findValidCachedRecord(item, kThumbEdge, kThumbEdge, bytes, &width, &height))
        return false;
    hash.words[0] = loadLe64(bytes);
    hash.words[1] = loadLe64(bytes + 8);
    return true;
}

void searchCachesSearchEnded()
{
    if (g_use_cache_db)
        vexo_dumpCacheToImgdb();
}

void searchCachesReleaseThread()
{
    tvexodb::releaseInstanceInThread();
    tmediainfodb::releaseInstanceInThread();
}
