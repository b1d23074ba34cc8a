/*
 * These tests drive a keyed worker pool through callbacks that record which keys were processed
 * and count the results and deletions. Gates hold workers inside the processing callback, which
 * makes the order of events predictable where a test depends on it. A test adds keys, polls until
 * the pool has reached a known state, and then compares the counters, often after clearing or
 * destroying the pool. The callbacks use the recording object, so it is declared before the pool
 * and outlives it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "threadtestutil.h"
#include "zarn_common/stringthreadsworker.h"
#include "zarn_common/threadsworker.h"
#include "zarn_common/tthread.h"
#include "zarn_common/twidestring.h"

using threadtest::tgate;
using threadtest::waitUntil;

namespace {

std::u16string text(const TWideString& key) { return std::u16string(key.c_str(), static_cast<size_t>(key.length())); }

// The suffix is the single character '0' + i. Past 9 it is no longer a digit (i = 10 gives ':'),
// but the keys stay distinct.
std::u16string blockKey(int i) { return u"block" + std::u16string(1, static_cast<char16_t>(u'0' + i)); }

// Results are heap u16strings holding the key; keys starting "null" give no
// result, the "block" keys wait on their gates. Every result must reach
// delete-result exactly once (the leak checker sees any that does not).
struct tkeyed {
    // Filled before the pool starts; the workers only read it.
    std::map<std::u16string, std::unique_ptr<tgate>> gates;
    std::mutex mutex;
    std::vector<std::u16string> processed;
    std::atomic<int> results { 0 };
    std::atomic<int> deletedTasks { 0 };
    std::atomic<int> deletedResults { 0 };

    // The three callbacks process a key, give back a task's data and free a result, in that order.
    // They capture this object and run on pool threads, which is why the counters are atomic and
    // the list has a mutex.
    std::unique_ptr<StringThreadsWorker> makePool()
    {
        return std::make_unique<StringThreadsWorker>(
            [this](const TWideString& key, void*) -> void* {
                std::u16string name = text(key);
                {
                    // The lock is dropped before the gate is passed. Held across it, one blocked
                    // worker would stop all others from recording their keys, and processedCount
                    // would block too. A key is thus recorded even while its worker waits.
                    std::lock_guard<std::mutex> guard(mutex);
                    processed.push_back(name);
                }
                auto gate = gates.find(name);
                if (gate != gates.end())
                    gate->second->pass();
                if (name.rfind(u"null", 0) == 0)
                    return nullptr;
                // This counts before the result is handed to the pool, so a test seeing the count
                // may still have to wait until getTaskResult finds the result.
                ++results;
                return new std::u16string(name);
            },
            [this](const TWideString&, void* data) {
                // The tests add keys without data, so there is nothing to free here.
                EXPECT_EQ(data, nullptr);
                ++deletedTasks;
            },
            [this](const TWideString& key, void* result) {
                auto* value = static_cast<std::u16string*>(result);
                EXPECT_EQ(*value, text(key));
                delete value;
                ++deletedResults;
            });
    }
    // Returns a copy made under the lock, so the caller can walk it while workers go on recording.
    std::vector<std::u16string> takeProcessed()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return processed;
    }
    int processedCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<int>(processed.size());
    }
};

const std::u16string* resultOf(StringThreadsWorker& pool, const char16_t* key)
{
    return static_cast<const std::u16string*>(pool.getTaskResult(TWideString(key)));
}

} // namespace

TEST(KeyedPool, AKeyIsProcessedOnceAndKeepsOneResult)
{
    tkeyed keyed;
    auto pool = keyed.makePool();
    pool->addtask(TWideString(u"a.jpg"));
    // The first add may still be queued, in progress or finished at this point; the later add
    // comes when the result surely exists. Neither may cause a second run.
    pool->addtask(TWideString(u"a.jpg"));
    ASSERT_TRUE(waitUntil([&] { return pool->getTaskResult(TWideString(u"a.jpg")) != nullptr; }));
    pool->addtask(TWideString(u"a.jpg"));
    EXPECT_EQ(*resultOf(*pool, u"a.jpg"), u"a.jpg");
    EXPECT_TRUE(pool->hasTask(TWideString(u"a.jpg")));
    // Destroying the pool hands back what it still holds, so the counts are read only afterwards.
    pool.reset();
    EXPECT_EQ(keyed.processedCount(), 1);
    EXPECT_EQ(keyed.deletedTasks.load(), 1);
    EXPECT_EQ(keyed.deletedResults.load(), 1);
}

TEST(KeyedPool, KeysDifferingInCaseAreDifferentKeys)
{
    tkeyed keyed;
    auto pool = keyed.makePool();
    pool->addtask(TWideString(u"Photo.JPG"));
    pool->addtask(TWideString(u"photo.jpg"));
    ASSERT_TRUE(waitUntil([&] { return keyed.results.load() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return resultOf(*pool, u"photo.jpg") && resultOf(*pool, u"Photo.JPG"); }));
    EXPECT_EQ(*resultOf(*pool, u"Photo.JPG"), u"Photo.JPG");
    EXPECT_EQ(*resultOf(*pool, u"photo.jpg"), u"photo.jpg");
}

TEST(KeyedPool, NullResultKeepsTheKeyKnownWithoutAResult)
{
    tkeyed keyed;
    auto pool = keyed.makePool();
    pool->addtask(TWideString(u"null.mov"));
    // With a null result there is no result to poll for, so the handing back of the task tells
    // that the key is done.
    ASSERT_TRUE(waitUntil([&] { return keyed.deletedTasks.load() == 1; }));
    EXPECT_TRUE(pool->hasTask(TWideString(u"null.mov")));
    EXPECT_EQ(pool->getTaskResult(TWideString(u"null.mov")), nullptr);
    pool->addtask(TWideString(u"null.mov"));
    pool->clearTaskAndResultList();
    EXPECT_FALSE(pool->hasTask(TWideString(u"null.mov")));
    EXPECT_EQ(keyed.processedCount(), 1);
}

TEST(KeyedPool, ClearHandsBackEveryTaskAndResultAndForgetsTheKeys)
{
    tkeyed keyed;
    auto pool = keyed.makePool();
    std::vector<std::u16string> keys;
    for (int i = 0; i < 30; ++i) {
        keys.push_back(u"k" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
        pool->addtask(TWideString(keys.back().c_str()));
    }
    // The clear runs against busy workers, so how many keys were processed varies. All 30 tasks
    // must come back either way, while the deleted results are compared with the number actually
    // made.
    pool->clearTaskAndResultList();
    for (const auto& key : keys)
        EXPECT_FALSE(pool->hasTask(TWideString(key.c_str())));
    EXPECT_EQ(keyed.deletedTasks.load(), 30);
    EXPECT_EQ(keyed.deletedResults.load(), keyed.results.load());
    // A cleared key may be added again.
    pool->addtask(TWideString(keys.front().c_str()));
    EXPECT_TRUE(pool->hasTask(TWideString(keys.front().c_str())));
}

TEST(KeyedPool, TheMostRecentlyAddedKeyIsProcessedFirst)
{
    tkeyed keyed;
    // One gated key for each worker keeps the whole pool busy, so nothing can take keys from the
    // burst while it is being added.
    int workers = ThreadsWorker::workerCountFor(0, zarn::getProcessorCount());
    for (int i = 0; i < workers; ++i)
        keyed.gates[blockKey(i)] = std::make_unique<tgate>();
    auto pool = keyed.makePool();
    for (int i = 0; i < workers; ++i)
        pool->addtask(TWideString(blockKey(i).c_str()));
    ASSERT_TRUE(waitUntil([&] {
        for (auto& gate : keyed.gates) {
            if (gate.second->waiting() != 1)
                return false;
        }
        return true;
    }));
    std::vector<std::u16string> burst;
    for (int i = 0; i < 20; ++i) {
        burst.push_back(u"key" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        pool->addtask(TWideString(burst.back().c_str()));
    }
    // All 20 keys are queued and none has been taken, so the order now depends only on the pool.
    ASSERT_TRUE(waitUntil([&] { return pool->getQueuedTaskCount() == 20; }));
    // One worker goes on while the others stay held: it takes the burst
    // newest first.
    keyed.gates.begin()->second->open();
    // The block keys were recorded before their gates, so they count as processed already. The
    // other gates open only after the burst is done; a second free worker would mix up the
    // recorded order.
    ASSERT_TRUE(waitUntil([&] { return keyed.processedCount() == workers + 20; }));
    for (auto& gate : keyed.gates)
        gate.second->open();
    std::vector<std::u16string> order;
    for (const auto& key : keyed.takeProcessed()) {
        if (key.rfind(u"key", 0) == 0)
            order.push_back(key);
    }
    // Added as keya to keyt, the burst must be recorded as keyt down to keya.
    EXPECT_EQ(order, std::vector<std::u16string>(burst.rbegin(), burst.rend()));
}

TEST(KeyedPool, DestroyingThePoolWaitsForTheTaskInProgress)
{
    tkeyed keyed;
    // The map owns the gate; this pointer stays valid because the entry is not replaced.
    tgate* gate = (keyed.gates[blockKey(0)] = std::make_unique<tgate>()).get();
    auto pool = keyed.makePool();
    pool->addtask(TWideString(blockKey(0).c_str()));
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    pool->addtask(TWideString(u"queued"));
    // The reset waits for the held task, so it runs on another thread while this one opens the
    // gate. On this thread it would never return.
    std::thread destroyer([&] { pool.reset(); });
    gate->open();
    destroyer.join();
    EXPECT_EQ(keyed.deletedTasks.load(), 2);
    // The second key may have been run or dropped, so one or two results are possible; each one
    // made must be deleted.
    EXPECT_EQ(keyed.deletedResults.load(), keyed.results.load());
}
