// Loading the hash cache's rows in the background, and clearing the cache
// while a load runs.

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include "support/logcapture.h"
#include "tests/vexolib/cachefixtures.h"
#include "vexolib/caches/tvexodbstate.h"

using namespace cachefixtures;

namespace {

// Fills the imghash table by SQL and checks how its rows reach g_thumbdb_cache, first through the
// background request, then on a thread of the test's own that a clear interrupts. The load state,
// the recorded reports, the database and the folders on disk show the outcome. Rows are read under
// g_thumbdb_cache_lock, which the tests take only for that short look.
class LoadTest : public CacheTest {
protected:
    // Many rows, so that a load takes a while; one real thumb file.
    void fill(int rows)
    {
        ASSERT_NE(tvexodb::singletonInThread(), nullptr);
        // The recursion goes on while i is below rows, so fill(10) yields i from 1 to 10 and
        // exactly ten rows.
        sqlite(imghashDb(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<"
                                + std::to_string(rows)
                                + ") INSERT INTO imghash SELECT NULL,'/p/'||i||'.png|64.64',zeroblob(8),0,1,1,"
                                  "zeroblob(16),zeroblob(16),zeroblob(16),NULL FROM n;");
        testsupport::runProcess({ "mkdir", "-p", thumbFolder() + "00" });
        testsupport::writeFile(thumbFolder() + "00/x.dat", "x");
    }
};

} // namespace

TEST_F(LoadTest, BackgroundLoadStartsOnceAndEndsLoaded)
{
    fill(10);
    stateRecorder states;
    tvexodb::updateloadcacheIfNeeded();
    // A second request during the load must not start another one; the single dsLoading and dsDone
    // pair checked below proves it.
    tvexodb::updateloadcacheIfNeeded();
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_LOADING);
    tvexodb::waitUpdateLoadCacheFinished();
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_LOADED);
    tvexodb::updateloadcacheIfNeeded();
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_LOADED);
    {
        tautolock lock(g_thumbdb_cache_lock);
        EXPECT_EQ(g_thumbdb_cache.rows.size(), 10u);
    }
    EXPECT_EQ(states.states(), (std::vector<int> { dsLoading, dsDone }));
}

TEST_F(LoadTest, ClearWhileALoadRunsCancelsItAndEmptiesTheCache)
{
    fill(400000);
    testsupport::logCapture log("clearwhileload");
    std::thread loader([] {
        tvexodb::updateLoadCacheStatic(&g_thumbdb_cache, false, nullptr);
        tvexodb::releaseInstanceInThread();
    });
    // The clear has to arrive while the load is running, or there would be nothing to cancel and
    // no cancel line in the log.
    while (!g_imgcache_loading.load())
        usleep(200);
    tvexodb::clearThumbCacheDatas(tvexodb::singletonInThread());
    loader.join();
    EXPECT_TRUE(log.contains("cancel loadthumbcache req."));
    EXPECT_EQ(sqlite(imghashDb(), "SELECT count(*) FROM imghash;"), "0");
    {
        tautolock lock(g_thumbdb_cache_lock);
        EXPECT_TRUE(g_thumbdb_cache.rows.empty());
    }
    EXPECT_FALSE(exists(thumbFolder()));
    EXPECT_TRUE(exists(trashFiles() + "/cachedatas/00/x.dat"));
    // An emptied cache still counts as loaded.
    EXPECT_EQ(g_imgcache_load_state.load(), LOAD_STATE_LOADED);
}
