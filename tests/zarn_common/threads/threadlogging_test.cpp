/*
 * This test runs a task queue, a keyed pool, a posted thread and the main-thread queue with the
 * log level raised far enough for all their lines. It checks no log text: it passes if everything
 * runs to the end and the counters come out right. One shared counter goes from 5 queue tasks to 6
 * with the posted thread and 7 with the main-thread call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include "threadtestutil.h"
#include "zarn_common/mlog.h"
#include "zarn_common/stringthreadsworker.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/ttask.h"
#include "zarn_common/ttaskthread.h"
#include "zarn_common/twidestring.h"

using threadtest::waitUntil;

namespace {

class tcounttask : public ttask {
public:
    explicit tcounttask(std::atomic<int>* ran) : m_ran(ran) {}
    bool run() override
    {
        ++*m_ran;
        return true;
    }

private:
    std::atomic<int>* m_ran;
};

} // namespace

// Every trace and line of the threads, queues and pools enabled at once (the
// level no marker file sets): they must format and interleave safely.
TEST(ThreadLogging, QueuesAndPoolsRunWithEveryLineEnabled)
{
    // The exchange returns the old level, which is put back at the end for later tests.
    int savedLevel = g_mlogLevel.exchange(20);

    std::atomic<int> ran { 0 };
    auto* queue = new ttaskThread("verbose");
    queue->start();
    for (int i = 0; i < 5; ++i)
        queue->postTask(new tcounttask(&ran), i, 0, 0);

    std::atomic<int> results { 0 };
    {
        StringThreadsWorker pool(
            [&](const TWideString&, void*) -> void* {
                ++results;
                return new int(1);
            },
            nullptr, [](const TWideString&, void* result) { delete static_cast<int*>(result); });
        // The key "a" is added twice but processed once, hence 3 results from 4 adds.
        for (const char16_t* key : { u"a", u"b", u"a", u"c" })
            pool.addtask(TWideString(key));
        ASSERT_TRUE(waitUntil([&] { return results.load() == 3; }));
    }

    zarn::postRunThread([&] { ++ran; }, 0)->waitEnd();
    // The posted thread has ended, but the queue's tasks may still be running, so the total is
    // polled.
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 6; }));
    queue->release();

    ttaskThread::initMainUI(nullptr);
    runOnMainThread(42, [&] { ++ran; });
    // The timer handler is called by hand, and the posted call must have run by the check below.
    ttaskThread::onMainThreadTimer();
    ttaskThread::uninitMainUI();
    EXPECT_EQ(ran.load(), 7);

    g_mlogLevel = savedLevel;
}
