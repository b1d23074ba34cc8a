// Each thread's handles to the two cache databases: one per thread, opened on
// first use, released with the thread's release, reopened on the next use;
// what the threads wrote is read back by the sqlite3 program.

#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "CppSQLite/cppsqlite3db.h"
#include "tests/vexolib/cachefixtures.h"

using namespace cachefixtures;

namespace {

class CacheHandlesTest : public CacheTest {};

struct tthreadhandles {
    tvexodb* image { nullptr };
    tmediainfodb* media { nullptr };
    CppSQLite3DB* imageDb { nullptr };
    CppSQLite3DB* mediaDb { nullptr };
    bool sameOnSecondCall { false };
    bool reopened { false };
};

// Writes one row to each database through this thread's handles, twice: before
// and after releasing them.
void useBothCaches(int thread, tthreadhandles& out)
{
    out.image = tvexodb::singletonInThread();
    out.media = tmediainfodb::singletonInThread();
    if (!out.image || !out.media)
        return;
    out.imageDb = out.image->connection();
    out.mediaDb = out.media->connection();
    out.sameOnSecondCall = tvexodb::singletonInThread() == out.image && tmediainfodb::singletonInThread() == out.media;
    for (int round = 0; round < 2; ++round) {
        const std::string name = "'/t/" + std::to_string(thread) + "-" + std::to_string(round) + ".png";
        tvexodb::singletonInThread()->connection()->execDML(
            (std::string("INSERT INTO imghash VALUES(NULL,") + name
             + "|64.64',zeroblob(8),0,1,1,zeroblob(16),zeroblob(16),zeroblob(16),NULL);")
                .c_str());
        tmediainfodb::singletonInThread()->connection()->execDML(
            (std::string("INSERT INTO mediainfotb VALUES(NULL,") + name + "',0,1,1,zeroblob(16),NULL);").c_str());
        tvexodb::releaseInstanceInThread();
        tmediainfodb::releaseInstanceInThread();
    }
    out.reopened = true;
}

} // namespace

TEST_F(CacheHandlesTest, EachThreadHasItsOwnHandlesAndTheRowsReadBack)
{
    // Opened once here first, so the threads find the files made.
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    ASSERT_NE(tmediainfodb::singletonInThread(), nullptr);
    const int kThreads = 6;
    std::vector<tthreadhandles> handles(kThreads);
    // Every thread keeps its first handles until all have theirs, so no two
    // threads can be handed the same object one after the other.
    std::atomic<int> opened { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i, &handles, &opened] {
            tvexodb* first = tvexodb::singletonInThread();
            tmediainfodb* firstMedia = tmediainfodb::singletonInThread();
            ++opened;
            while (opened.load() < kThreads)
                std::this_thread::yield();
            EXPECT_EQ(tvexodb::singletonInThread(), first);
            EXPECT_EQ(tmediainfodb::singletonInThread(), firstMedia);
            useBothCaches(i, handles[size_t(i)]);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<const void*> objects { tvexodb::singletonInThread(), tmediainfodb::singletonInThread(),
                                    tvexodb::singletonInThread()->connection(),
                                    tmediainfodb::singletonInThread()->connection() };
    for (const tthreadhandles& h : handles) {
        ASSERT_NE(h.image, nullptr);
        ASSERT_NE(h.media, nullptr);
        EXPECT_TRUE(h.sameOnSecondCall);
        EXPECT_TRUE(h.reopened);
        objects.insert({ h.image, h.media, h.imageDb, h.mediaDb });
    }
    EXPECT_EQ(objects.size(), size_t(4 * (kThreads + 1)));
    const std::string count = std::to_string(2 * kThreads);
    EXPECT_EQ(sqlite(imghashDb(), "PRAGMA user_version;SELECT count(*) FROM imghash WHERE filename LIKE '/t/%';"),
              "4\n" + count);
    EXPECT_EQ(sqlite(exifDb(), "PRAGMA user_version;SELECT count(*) FROM mediainfotb WHERE filename LIKE '/t/%';"),
              "1\n" + count);
}

TEST_F(CacheHandlesTest, AReleasedHandleIsOpenedAgainOnTheSameFiles)
{
    tvexodb* image = tvexodb::singletonInThread();
    ASSERT_NE(image, nullptr);
    image->connection()->execDML("INSERT INTO imghash VALUES(NULL,'/r/a.png|64.64',zeroblob(8),0,1,1,zeroblob(16),"
                                 "zeroblob(16),zeroblob(16),NULL);");
    tvexodb::releaseInstanceInThread();
    tvexodb::releaseInstanceInThread(); // nothing left to release
    std::thread other([this] {
        tvexodb* again = tvexodb::singletonInThread();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->connection()->execScalar("SELECT count(*) FROM imghash WHERE filename LIKE '/r/%';"), 1);
        tvexodb::releaseInstanceInThread();
    });
    other.join();
    ASSERT_NE(tvexodb::singletonInThread(), nullptr);
    EXPECT_EQ(sqlite(imghashDb(), "SELECT filename FROM imghash WHERE filename LIKE '/r/%';"), "/r/a.png|64.64");
}
