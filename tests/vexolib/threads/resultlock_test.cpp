/*
 * Exercises the lock around the search result from three sides: many threads changing the result
 * at once, one thread taking the lock repeatedly, and a second thread trying to take it during a
 * file operation. The result belongs to the process and not to a test, so the fixture empties it
 * before and after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "tests/vexolib/resultfixtures.h"
#include "vexolib/core/vexonotify.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/twidestrings.h"

using namespace resultfixtures;

namespace {

class ResultLock : public ::testing::Test {
protected:
    void SetUp() override { resetResults(); }
    void TearDown() override
    {
        // The notifier set in the last test refers to that test's local variables, so it must be
        // gone before anything else is logged.
        vexo_setLogNotifier(nullptr);
        resetResults();
    }
};

// Holds for an empty list and for one pair. Only a pair that sorts strictly before its predecessor
// breaks the order, so equal neighbours pass. The caller must hold the result lock, or the key and
// the list could change during the walk.
bool inOrder(const std::vector<tvexopair*>& pairs)
{
    int key = 0;
    bool ascending = false;
    findimages_thread::result_getPairOrder(&key, &ascending);
    for (size_t i = 1; i < pairs.size(); ++i)
        if (findimages_thread::result_pairBefore(pairs[i], pairs[i - 1], key, ascending))
            return false;
    return true;
}

// Search workers store pairs while the UI thread reads, marks, sorts and
// drops them, each under the result lock.
TEST_F(ResultLock, WorkersInsertWhileTheUiThreadWorks)
{
    constexpr int kWorkers = 4;
    constexpr int kPairsEach = 100;
    std::atomic<int> running { kWorkers };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([w, &running] {
            for (int i = 0; i < kPairsEach; ++i) {
                std::string stem = "/w" + std::to_string(w) + "/" + std::to_string(i);
                // The similarities run through 850 to 999 out of order: i = 21 gives 997, i = 22
                // gives 854. New pairs therefore belong in the middle of the list as well as at
                // its end.
                addPair(stem + "a.jpg", stem + "b.jpg", 850 + (i * 7) % 150);
                if (i % 10 == 0)
                    addPair(stem + "a.jpg", stem + "c.jpg", 860); // joins a group
            }
            running.fetch_sub(1);
        });
    }
    int round = 0;
    // At least five rounds run even if the workers are done before the first.
    while (running.load() > 0 || round < 5) {
        findimages_thread::result_selection_byRules(u"/w1/", round % 2 == 0, 0, 900, false, false);
        findimages_thread::result_countCheckedPairs();
        findimages_thread::result_setShowCheckedOnly(round % 3 == 0);
        findimages_thread::result_sortPairs(round % 3, round % 2 == 0);
        findimages_thread::result_getPairAt(round);
        findimages_thread::result_groupSelection_byRules(nullptr, round % 9, 870);
        findimages_thread::result_countCheckedGroupFiles();
        findimages_thread::result_setGroupChecks(round % 3);
        if (round % 4 == 0) {
            TWideStrings out;
            findimages_thread::result_selection_deleteFiles(0, &out);
        }
        {
            // Held across both fetching the list and walking it, since workers are still
            // inserting. Pairs added after the last sort must already stand in their place.
            tautolock guard(findimages_thread::result_lock());
            EXPECT_TRUE(inOrder(*findimages_thread::result_getPairList(0)));
        }
        ++round;
    }
    for (std::thread& worker : workers)
        worker.join();
    tautolock guard(findimages_thread::result_lock());
    EXPECT_TRUE(inOrder(*findimages_thread::result_getPairList(0)));
}

// The lock is re-entrant: a caller that holds it may call the operations
// that take it.
TEST_F(ResultLock, ReEntrant)
{
    addPair("/p/a", "/p/b", 900, true);
    tautolock outer(findimages_thread::result_lock());
    // With a lock that is not re-entrant, the thread would wait for itself here.
    tautolock inner(findimages_thread::result_lock());
    EXPECT_EQ(findimages_thread::result_countCheckedPairs(), 1u);
    findimages_thread::result_setShowCheckedOnly(true);
    findimages_thread::result_selection_byRules(nullptr, false, 0, -10, false, false);
    TWideStrings out;
    EXPECT_TRUE(findimages_thread::result_selection_deleteFiles(0, &out));
    EXPECT_EQ(out.count(), 1);
}

// A file operation holds the lock for its whole run: while it reports a
// failed move, another thread cannot take the lock.
TEST_F(ResultLock, HeldThroughAFileOperation)
{
    addPair("/no/such/folder/a.jpg", "/no/such/folder/b.jpg", 900, true);
    std::atomic<int> reports { 0 };
    std::atomic<bool> otherThreadGotTheLock { false };
    vexo_setLogNotifier(new zarn::tNotifyFunction<void, tloglevel, const TAnsiString&, const TWideString&>(
        [&](tloglevel, const TAnsiString&, const TWideString&) {
            ++reports;
            // The attempt needs a thread of its own: the lock is re-entrant, so the reporting
            // thread would get it even while the operation holds it.
            std::thread other([&] {
                // Trying, not waiting: the operation cannot go on until this thread is joined, so
                // waiting for its lock would never end.
                if (findimages_thread::result_lock().tryEnter()) {
                    otherThreadGotTheLock = true;
                    findimages_thread::result_lock().leave();
                }
            });
            other.join();
        }));
    unsigned moved = 0;
    EXPECT_FALSE(findimages_thread::result_selection_moveFilesToFolder(1, u"/no/such/target", &moved));
    // Shows that the attempt was really made; without a report the flag below would stay false and
    // prove nothing.
    EXPECT_EQ(reports.load(), 1);
    EXPECT_FALSE(otherThreadGotTheLock.load());
}

} // namespace
