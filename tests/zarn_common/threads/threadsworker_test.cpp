/*
 * Runs ThreadsWorker against a callback object that records each task and can hold a worker still.
 * Several tests post task 0 so that the only worker blocks on the gate inside process(), put more
 * tasks behind it, then open the gate and wait on the counters. The recorder is declared before
 * the pool, because the workers call into it for as long as the pool runs. The counters are atomic
 * since workers raise them while the test thread polls; the order list has a mutex instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>
#include "threadtestutil.h"
#include "zarn_common/threadsworker.h"
#include "zarn_common/tthread.h"

using threadtest::tgate;
using threadtest::waitUntil;

namespace {

// Tasks are heap ints; task 0 blocks on the gate. Every task must come back
// through deleteTask exactly once (the leak checker sees any that does not).
class trecorder : public ThreadsWorker::tcallbacks {
public:
    void process(void* task) override
    {
        int value = *static_cast<int*>(task);
        {
            // The lock is dropped before gate.pass(), so a worker blocked on task 0 does not hold
            // up takeOrder() or another worker's push.
            std::lock_guard<std::mutex> guard(m_mutex);
            order.push_back(value);
        }
        ++processed;
        if (value == 0)
            gate.pass();
    }
    void afterProcess(void*) override { ++afterProcessed; }
    void deleteTask(bool wasProcessed, void* task) override
    {
        // The thread id is stored and the task freed before the counter rises, so a test that has
        // seen the count can rely on both.
        lastDeleteThread = zarn::currentThreadId();
        delete static_cast<int*>(task);
        ++(wasProcessed ? deletedProcessed : deletedUnprocessed);
    }
    std::vector<int> takeOrder()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return order;
    }

    tgate gate;
    std::atomic<int> processed { 0 };
    std::atomic<int> afterProcessed { 0 };
    std::atomic<int> deletedProcessed { 0 };
    std::atomic<int> deletedUnprocessed { 0 };
    std::atomic<unsigned long> lastDeleteThread { 0 };

private:
    std::mutex m_mutex;
    std::vector<int> order;
};

// One worker held on the blocking task 0 while tasks 1..count are added and
// handed over.
void addBehindBlocker(ThreadsWorker& pool, trecorder& recorder, int count)
{
    pool.addtask(new int(0));
    // The rest is added only once the worker is inside task 0. Earlier, a newest-first pool could
    // pick task 10 before task 0 and never block.
    ASSERT_TRUE(waitUntil([&] { return recorder.gate.waiting() == 1; }));
    for (int i = 1; i <= count; ++i)
        pool.addtask(new int(i));
    // Added tasks pass through a cache before the queue. Only when all of them are queued does the
    // queue type alone decide the order.
    ASSERT_TRUE(waitUntil([&] { return pool.getQueuedTaskCount() == count && pool.getCachedTaskCount() == 0; }));
}

} // namespace

TEST(WorkerPool, QueueTypeOneTakesTheNewestTaskFirst)
{
    // Task 0 leads in both lists because it is already running when the others arrive.
    struct {
        int queueType;
        std::vector<int> expected;
    } cases[] = {
        { ThreadsWorker::QUEUE_NEWEST_FIRST, { 0, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 } },
        { 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
    };
    for (const auto& c : cases) {
        trecorder recorder;
        {
            // The inner scope destroys the pool, which waits for its worker, before the totals are
            // read.
            ThreadsWorker pool(&recorder, c.queueType, 1);
            addBehindBlocker(pool, recorder, 10);
            recorder.gate.open();
            ASSERT_TRUE(waitUntil([&] { return recorder.deletedProcessed.load() == 11; }));
        }
        EXPECT_EQ(recorder.takeOrder(), c.expected) << c.queueType;
        EXPECT_EQ(recorder.afterProcessed.load(), 11);
    }
}

TEST(WorkerPool, RemovedTasksGoToDeleteTaskUnprocessed)
{
    trecorder recorder;
    {
        ThreadsWorker pool(&recorder, ThreadsWorker::QUEUE_NEWEST_FIRST, 1);
        addBehindBlocker(pool, recorder, 5);
        pool.addtask(new int(6)); // still in the cache
        pool.removetask();
        // Five tasks behind the blocker plus task 6 make 6, wherever task 6 sits at that moment.
        // Task 0 is not among them, as the worker already holds it. There is no wait here, so
        // removetask() must hand the tasks back before it returns.
        EXPECT_EQ(recorder.deletedUnprocessed.load(), 6);
        EXPECT_EQ(pool.getQueuedTaskCount() + pool.getCachedTaskCount(), 0);
        recorder.gate.open();
        ASSERT_TRUE(waitUntil([&] { return recorder.deletedProcessed.load() == 1; }));
    }
    EXPECT_EQ(recorder.processed.load(), 1);
}

TEST(WorkerPool, EveryTaskIsDeletedOnceAcrossManyWorkers)
{
    trecorder recorder;
    recorder.gate.open();
    const int kTasks = 200;
    {
        ThreadsWorker pool(&recorder, ThreadsWorker::QUEUE_NEWEST_FIRST, 4);
        std::vector<std::thread> adders;
        for (int t = 0; t < 4; ++t) {
            // The four threads add 1..50, 1001..1050 and so on up to 3001..3050, so no value is 0
            // and process() never reaches the gate.
            adders.emplace_back([&pool, t] {
                for (int i = 1; i <= kTasks / 4; ++i)
                    pool.addtask(new int(t * 1000 + i));
            });
        }
        for (auto& adder : adders)
            adder.join();
        EXPECT_EQ(pool.getWorkerCount(), 4);
        ASSERT_TRUE(waitUntil([&] { return recorder.deletedProcessed.load() == kTasks; }));
    }
    EXPECT_EQ(recorder.processed.load(), kTasks);
    EXPECT_EQ(recorder.deletedUnprocessed.load(), 0);
}

TEST(WorkerPool, DestroyingThePoolWaitsForTheCallbackInProgress)
{
    trecorder recorder;
    auto pool = std::make_unique<ThreadsWorker>(&recorder, 0, 1);
    pool->addtask(new int(0));
    ASSERT_TRUE(waitUntil([&] { return recorder.gate.waiting() == 1; }));
    std::atomic<bool> destroyed { false };
    std::thread destroyer([&] {
        pool.reset();
        destroyed = true;
    });
    // The destroyer may or may not be inside reset() by now. Either order works, since the checks
    // come after the join and only need the callbacks to be done when reset() returns.
    recorder.gate.open();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(recorder.afterProcessed.load(), 1);
    EXPECT_EQ(recorder.deletedProcessed.load(), 1);
}

TEST(WorkerPool, WorkerOutlivingThePoolFinishesWithoutTouchingFreedState)
{
    trecorder recorder;
    ThreadsWorker::setStopWaitLimitMs(0);
    auto pool = std::make_unique<ThreadsWorker>(&recorder, 0, 1);
    pool->addtask(new int(0));
    ASSERT_TRUE(waitUntil([&] { return recorder.gate.waiting() == 1; }));
    pool.reset(); // gives up waiting at once: the worker is still in process()
    // The limit is static and so applies to pools in later tests, which need a destructor that
    // waits.
    ThreadsWorker::setStopWaitLimitMs(5000);
    EXPECT_EQ(recorder.deletedProcessed.load(), 0);
    recorder.gate.open();
    ASSERT_TRUE(waitUntil([&] { return recorder.deletedProcessed.load() == 1; }));
    unsigned long worker = recorder.lastDeleteThread.load();
    // The worker may still have code to run after the delete is counted. Waiting for the thread
    // itself to vanish keeps the recorder alive until its last callback.
    ASSERT_TRUE(waitUntil([&] { return threadtest::threadHasEnded(worker); }));
    EXPECT_EQ(recorder.afterProcessed.load(), 1);
}

TEST(WorkerPool, PoolWithoutWorkersKeepsTasksUntilRemoved)
{
    trecorder recorder;
    {
        ThreadsWorker pool(&recorder, 0, -1);
        pool.addtask(new int(1));
        pool.addtask(new int(2));
        EXPECT_EQ(pool.getWorkerCount(), 0);
        // With no workers the tasks still move from the cache to the queue, where they stay until
        // removetask() returns them.
        ASSERT_TRUE(waitUntil([&] { return pool.getQueuedTaskCount() == 2; }));
        pool.removetask();
    }
    EXPECT_EQ(recorder.deletedUnprocessed.load(), 2);
    EXPECT_EQ(recorder.processed.load(), 0);
}

TEST(WorkerPool, ExceptionFromProcessStillHandsTheTaskBack)
{
    struct tthrowing : trecorder {
        void process(void* task) override
        {
            trecorder::process(task);
            if (*static_cast<int*>(task) == 1)
                throw std::runtime_error("unreadable picture");
        }
    } recorder;
    recorder.gate.open();
    {
        ThreadsWorker pool(&recorder, 0, 1);
        pool.addtask(new int(1));
        pool.addtask(new int(2));
        // Task 2 shows that the same single worker carries on after the throw on task 1.
        ASSERT_TRUE(waitUntil([&] { return recorder.deletedProcessed.load() == 2; }));
    }
    EXPECT_EQ(recorder.afterProcessed.load(), 2);
}

TEST(WorkerPool, WorkerCountFollowsTheProcessorCount)
{
    // A configured 0 means one less than the processors but at least 1: 8 gives 7, while 2 and 1
    // both give 1. A positive count is taken as it is, even 12 on 2 processors, and -1 gives no
    // workers.
    struct {
        int configured;
        int processors;
        int expected;
    } cases[] = { { 0, 1, 1 }, { 0, 2, 1 }, { 0, 8, 7 }, { 3, 8, 3 }, { 12, 2, 12 }, { -1, 8, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(ThreadsWorker::workerCountFor(c.configured, c.processors), c.expected)
            << c.configured << "," << c.processors;
}
