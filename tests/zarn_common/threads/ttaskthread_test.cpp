/*
 * Checks when ttaskThread runs, repeats, removes and deletes its tasks, in three settings: a queue
 * bound to the test thread and pumped by hand, a queue with its own thread, and the shared
 * main-thread queue behind a test pump. Tasks report to counters kept outside them, which can be
 * read after the queue has deleted the task. The first two settings use a fake clock in seconds,
 * while postTask() takes its delay and period in milliseconds. Most due times are multiples of an
 * eighth of a second from 1024.0, which a double holds exactly, so a task can be tested right at
 * its fire time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "threadtestutil.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/trunnerrepeattask.h"
#include "zarn_common/trunnertask.h"
#include "zarn_common/ttask.h"
#include "zarn_common/ttaskthread.h"

using threadtest::fakeClock;
using threadtest::fakeNow;
using threadtest::waitUntil;

namespace {

// Counts its runs and its deletion; the body answers whether to repeat.
struct tprobe {
    std::atomic<int> runs { 0 };
    std::atomic<int> deleted { 0 };
    std::atomic<unsigned long> threadId { 0 };
};

class tprobetask : public ttask {
public:
    tprobetask(tprobe* probe, std::function<bool()> body = nullptr)
        : m_probe(probe)
        , m_body(std::move(body))
    {
    }
    ~tprobetask() override { ++m_probe->deleted; }
    bool run() override
    {
        // Raised before the body is called, so a body that reads the counter sees its own run
        // included.
        ++m_probe->runs;
        m_probe->threadId = zarn::currentThreadId();
        // Without a body the answer is true, which lets a repeating task go on until its repeat
        // count or a removal ends it.
        return m_body ? m_body() : true;
    }

private:
    tprobe* m_probe;
    std::function<bool()> m_body;
};

// A UI-kind queue of the test's own, bound to the test thread, on the fake
// clock; the test calls processTasks as the pump would.
class TaskQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock is one static value that keeps what an earlier test left in it, so it is
        // reset before the new queue can read it.
        fakeNow() = 1024.0;
        m_queue = new ttaskThread("mainthread");
        m_queue->setClock(&fakeClock);
        m_queue->start();
        // From here on tasks run on the test thread inside processTasks(), which is why task
        // bodies can share plain locals with the test.
        m_queue->attachToCallingThread();
    }
    void TearDown() override
    {
        // Null when the test has released the queue itself; the pointer must not be used again
        // after release().
        if (m_queue)
            m_queue->release();
    }
    // Moves the clock first and then makes one pass, so a task whose fire time equals the given
    // second already runs in it.
    void at(double seconds)
    {
        fakeNow() = seconds;
        m_queue->processTasks();
    }

    ttaskThread* m_queue { nullptr };
};

} // namespace

TEST_F(TaskQueue, OneShotTaskRunsOnceAndIsDeleted)
{
    tprobe probe;
    ttask* task = new tprobetask(&probe);
    // An accepted post answers the task's own pointer, which is what removeTask() takes later; a
    // refused one answers null.
    EXPECT_EQ(m_queue->postTask(task, 0, 0, 0), task);
    at(1024.0);
    // With period 0 the task is a one-shot although its repeat count is 0. The same count with a
    // period of 125 repeats without limit.
    at(1025.0);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.deleted.load(), 1);
}

TEST_F(TaskQueue, RepeatCountLimitsTheRuns)
{
    // A positive count is the total number of runs, the first included: 3 runs at 1024.125,
    // 1024.25 and 1024.375, and the other three ticks find nothing. A negative count acts like 1.
    struct {
        int repeat;
        int expectedRuns;
    } cases[] = { { 3, 3 }, { 1, 1 }, { -2, 1 }, { 2, 2 } };
    for (const auto& c : cases) {
        tprobe probe;
        fakeNow() = 1024.0;
        m_queue->postTask(new tprobetask(&probe), 125, 125, c.repeat);
        for (int tick = 1; tick <= 6; ++tick)
            at(1024.0 + tick * 0.125);
        EXPECT_EQ(probe.runs.load(), c.expectedRuns) << c.repeat;
        EXPECT_EQ(probe.deleted.load(), 1) << c.repeat;
    }
}

TEST_F(TaskQueue, RepeatZeroRunsUntilTheTaskAnswersFalse)
{
    tprobe probe;
    // The body answers true on runs 1 to 3 and false on run 4, at 1024.375, so the later ticks
    // find the task gone.
    m_queue->postTask(new tprobetask(&probe, [&] { return probe.runs.load() < 4; }), 0, 125, 0);
    for (int tick = 0; tick <= 10; ++tick)
        at(1024.0 + tick * 0.125);
    EXPECT_EQ(probe.runs.load(), 4);
    EXPECT_EQ(probe.deleted.load(), 1);
}

TEST_F(TaskQueue, DelayedTaskWaitsForItsTime)
{
    tprobe probe;
    m_queue->postTask(new tprobetask(&probe), 500, 0, 0);
    // Posted at 1024.0 with 500 ms, the task is due at 1024.5, so this pass is too early and the
    // next one hits the fire time exactly.
    at(1024.25);
    EXPECT_EQ(probe.runs.load(), 0);
    at(1024.5);
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(TaskQueue, BlockedRepeatingTaskRunsOnceThenKeepsItsPhase)
{
    tprobe probe;
    m_queue->postTask(new tprobetask(&probe), 125, 125, 0);
    // Blocked from the first fire time (1024.125) until 1024.5: missed runs
    // are skipped, and the next fire time stays on the 125 ms grid.
    at(1024.5);
    // Four fire times have been reached by now, 1024.125, 1024.25, 1024.375 and 1024.5, and one
    // run stands for them all.
    EXPECT_EQ(probe.runs.load(), 1);
    // The next fire time is 1024.625, so this pass comes 25 ms too early.
    at(1024.6);
    EXPECT_EQ(probe.runs.load(), 1);
    at(1024.625);
    EXPECT_EQ(probe.runs.load(), 2);
    at(1024.75);
    EXPECT_EQ(probe.runs.load(), 3);
}

TEST_F(TaskQueue, DueTasksRunInFireTimeOrder)
{
    std::vector<int> order;
    tprobe probe;
    // Posted with the longest delay first, so the expected order cannot come from the order of
    // posting. All three are due in the single pass at 1025.0.
    m_queue->postTask(new tprobetask(&probe, [&] { order.push_back(250); return true; }), 250, 0, 0);
    m_queue->postTask(new tprobetask(&probe, [&] { order.push_back(125); return true; }), 125, 0, 0);
    m_queue->postTask(new tprobetask(&probe, [&] { order.push_back(0); return true; }), 0, 0, 0);
    at(1025.0);
    EXPECT_EQ(order, std::vector<int>({ 0, 125, 250 }));
}

TEST_F(TaskQueue, TaskRemovingItselfIsDeletedAfterItsRunAndNotRunAgain)
{
    tprobe probe;
    ttask* self = nullptr;
    // Starts at -1 so that a body that never ran is not mistaken for a count of 0.
    int deletedDuringRun = -1;
    // Captures self by reference, because the variable gets its value only after the task has been
    // constructed.
    self = new tprobetask(&probe, [&] {
        // The closure being executed is a member of the task. Deleting the task here would destroy
        // the code's own captures, so the queue has to put the delete off until run() has
        // returned.
        m_queue->removeTask(self);
        deletedDuringRun = probe.deleted.load();
        return true;
    });
    m_queue->postTask(self, 0, 125, 0);
    at(1024.0);
    EXPECT_EQ(deletedDuringRun, 0);
    EXPECT_EQ(probe.deleted.load(), 1);
    at(1025.0);
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(TaskQueue, TaskRemovingOthersStopsThemBeforeTheyRun)
{
    tprobe first, merged, pending;
    ttask* mergedTask = new tprobetask(&merged);
    m_queue->postTask(mergedTask, 125, 0, 0);
    ttask* pendingTask = nullptr;
    m_queue->postTask(new tprobetask(&first,
                                     [&] {
                                         // This task is posted and removed within the same run,
                                         // while mergedTask was in the queue before the pass
                                         // began. Removal has to find a task in both places.
                                         pendingTask = m_queue->postTask(new tprobetask(&pending), 0, 0, 0);
                                         m_queue->removeTask(pendingTask);
                                         m_queue->removeTask(mergedTask);
                                         return true;
                                     }),
                      0, 0, 0);
    at(1024.0);
    // Both are gone at the end of this pass, although mergedTask was not due before 1024.125.
    EXPECT_EQ(merged.deleted.load(), 1);
    EXPECT_EQ(pending.deleted.load(), 1);
    at(1025.0);
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(merged.runs.load(), 0);
    EXPECT_EQ(pending.runs.load(), 0);
}

TEST_F(TaskQueue, TaskPostedDuringARunRunsInTheSamePass)
{
    tprobe outer, inner;
    m_queue->postTask(new tprobetask(&outer,
                                     [&] {
                                         m_queue->postTask(new tprobetask(&inner), 0, 0, 0);
                                         return true;
                                     }),
                      0, 0, 0);
    // The inner task is due the moment it is posted, so the queue must look for new tasks again
    // before this one call returns.
    at(1024.0);
    EXPECT_EQ(inner.runs.load(), 1);
}

TEST_F(TaskQueue, RemoveAllDuringARunDropsTheRestAfterTheCurrentTask)
{
    tprobe clearer, later, repeating;
    m_queue->postTask(new tprobetask(&repeating), 0, 125, 0);
    m_queue->postTask(new tprobetask(&clearer,
                                     [&] {
                                         // All three tasks are due at 1024.0 and run in posting
                                         // order. The repeating one has therefore run once, the
                                         // later one has not, and the caller of removeAllTask() is
                                         // itself still in run(), so its delete has to wait.
                                         m_queue->removeAllTask(true);
                                         return true;
                                     }),
                      0, 125, 0);
    m_queue->postTask(new tprobetask(&later), 0, 0, 0);
    at(1024.0);
    at(1025.0);
    EXPECT_EQ(clearer.runs.load(), 1);
    EXPECT_EQ(clearer.deleted.load(), 1);
    EXPECT_EQ(repeating.deleted.load(), 1);
    EXPECT_EQ(later.deleted.load(), 1);
    EXPECT_EQ(repeating.runs.load(), 1);
    EXPECT_EQ(later.runs.load(), 0);
}

TEST_F(TaskQueue, ProcessingRefusesReEntry)
{
    tprobe outer, other;
    int otherRunsInside = -1;
    m_queue->postTask(new tprobetask(&outer,
                                     [&] {
                                         // The other task is due at this moment, so a nested pass
                                         // that did any work would run it here. It has to wait
                                         // until the outer task returns.
                                         m_queue->processTasks();
                                         otherRunsInside = other.runs.load();
                                         return true;
                                     }),
                      0, 0, 0);
    m_queue->postTask(new tprobetask(&other), 0, 0, 0);
    at(1024.0);
    EXPECT_EQ(otherRunsInside, 0);
    EXPECT_EQ(other.runs.load(), 1);
}

TEST_F(TaskQueue, UiKindStopsAfterFiftyMillisecondsOfWorkPerCall)
{
    tprobe slow, next;
    m_queue->postTask(new tprobetask(&slow,
                                     [&] {
                                         // Stands in for 60 ms of work, more than the 50 ms one
                                         // call may use, so the second task stays queued although
                                         // it is due.
                                         fakeNow() = fakeNow() + 0.06;
                                         return true;
                                     }),
                      0, 0, 0);
    m_queue->postTask(new tprobetask(&next), 0, 0, 0);
    at(1024.0);
    EXPECT_EQ(slow.runs.load(), 1);
    EXPECT_EQ(next.runs.load(), 0);
    // Called directly because at() would set the clock again; the new call gets a new time
    // allowance.
    m_queue->processTasks();
    EXPECT_EQ(next.runs.load(), 1);
}

TEST_F(TaskQueue, PostingAfterAStopRequestIsRefused)
{
    tprobe probe;
    m_queue->requestStop();
    // A refused post still takes ownership: the task is deleted without a run, and the null answer
    // tells the caller that its pointer is dead.
    EXPECT_EQ(m_queue->postTask(new tprobetask(&probe), 0, 0, 0), nullptr);
    EXPECT_EQ(probe.deleted.load(), 1);
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST_F(TaskQueue, ReleaseDeletesTheTasksLeftWithoutRunningThem)
{
    tprobe due, future;
    m_queue->postTask(new tprobetask(&due), 0, 0, 0);
    m_queue->postTask(new tprobetask(&future), 60000, 0, 0);
    // On the bound thread release() still runs what is already due, so the first task has one run.
    // The second, a minute ahead, is only deleted.
    m_queue->release();
    m_queue = nullptr;
    EXPECT_EQ(due.runs.load(), 1);
    EXPECT_EQ(future.runs.load(), 0);
    EXPECT_EQ(future.deleted.load(), 1);
}

TEST_F(TaskQueue, RepeatTaskRepeatsWhileItsCallableAnswersOne)
{
    int calls = 0;
    // The callable's number is the task's answer: 1 on calls 1 and 2, then 0 on call 3, so the
    // three ticks after that call nothing.
    auto* task = new tRunnerRepeatTask(zarn::makeNotify<int>([&] { return ++calls < 3 ? 1 : 0; }));
    m_queue->postTask(task, 125, 125, 0);
    for (int tick = 1; tick <= 6; ++tick)
        at(1024.0 + tick * 0.125);
    EXPECT_EQ(calls, 3);
}

// A named queue with its own thread.
class NamedTaskQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow() = 1024.0;
        m_queue = new ttaskThread("preview");
        // Set before start(), so the queue's thread uses the fake clock from its first pass.
        m_queue->setClock(&fakeClock);
        ASSERT_TRUE(m_queue->start());
    }
    void TearDown() override
    {
        if (m_queue)
            m_queue->release();
    }

    ttaskThread* m_queue { nullptr };
};

TEST_F(NamedTaskQueue, RunsTasksOnItsOwnThread)
{
    tprobe probe;
    m_queue->postTask(new tprobetask(&probe), 0, 0, 0);
    // Waits for the delete and not for the run, because the delete follows run() and the probe no
    // longer changes after it.
    ASSERT_TRUE(waitUntil([&] { return probe.deleted.load() == 1; }));
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.threadId.load(), m_queue->getThreadId());
    EXPECT_NE(probe.threadId.load(), zarn::currentThreadId());
}

TEST_F(NamedTaskQueue, DelayedOneShotRunsWhenItsTimeComes)
{
    tprobe probe;
    m_queue->postTask(new tprobetask(&probe), 750, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.runs.load(), 0); // the clock has not moved: it cannot be due
    // The task is due at exactly 1024.75. Nothing signals the queue here, so its thread has to
    // notice the moved clock by itself.
    fakeNow() = 1024.75;
    ASSERT_TRUE(waitUntil([&] { return probe.deleted.load() == 1; }));
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(NamedTaskQueue, RemoveFromAnotherThreadReturnsOnceApplied)
{
    tprobe probe;
    // The clock stands still in this test, so a task a minute ahead cannot come due and a run
    // count of 0 is no matter of timing.
    ttask* task = m_queue->postTask(new tprobetask(&probe), 60000, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return m_queue->getState() == zarn::TThread::STATE_RUNNING; }));
    // Give the queue's thread the chance to merge it, so the removal goes
    // through the removal list; either way it is gone on return.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_queue->removeTask(task);
    EXPECT_EQ(probe.deleted.load(), 1);
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST_F(NamedTaskQueue, RemoveAllFromAnotherThreadWaitsForTheQueue)
{
    tprobe a, b;
    m_queue->postTask(new tprobetask(&a), 60000, 0, 0);
    m_queue->postTask(new tprobetask(&b), 60000, 125, 0);
    // Called right after the posts, whether or not the queue's thread has picked them up. Both
    // deletes are checked without a wait, so they must be done on return.
    m_queue->removeAllTask(true);
    EXPECT_EQ(a.deleted.load(), 1);
    EXPECT_EQ(b.deleted.load(), 1);
}

TEST_F(NamedTaskQueue, ReleaseFromAnotherThreadStopsTheQueue)
{
    tprobe future;
    m_queue->postTask(new tprobetask(&future), 60000, 0, 0);
    // Taken before release(), since the queue pointer is unusable afterwards while the handle can
    // still tell whether the thread runs.
    zarn::tthreadhandle handle = m_queue->getHandle();
    m_queue->release();
    m_queue = nullptr;
    EXPECT_EQ(future.deleted.load(), 1);
    EXPECT_EQ(future.runs.load(), 0);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->isRunning());
}

TEST(NamedTaskQueueLife, ReleasingANeverStartedQueueReturns)
{
    tprobe probe;
    auto* queue = new ttaskThread("idle");
    queue->postTask(new tprobetask(&probe), 0, 0, 0);
    // No thread was ever started, so release() must neither wait for one nor leave the posted task
    // behind.
    queue->release();
    EXPECT_EQ(probe.deleted.load(), 1);
}

namespace {

// The port's side of the UI queue, driven by the test thread.
class ttestpump : public zarn::tMainThreadPump {
public:
    void startTimer(int periodMs) override
    {
        ++started;
        period = periodMs;
    }
    void stopTimer() override { ++stopped; }
    // Only counts, so the tests themselves decide when to tick. The call can come from a posting
    // thread, hence the atomic counters.
    void wakeUp() override { ++wakes; }

    std::atomic<int> started { 0 };
    std::atomic<int> stopped { 0 };
    std::atomic<int> wakes { 0 };
    std::atomic<int> period { 0 };
};

// The pumps outlive TearDown, which ends the UI queue.
class MainThread : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The check can hold references to locals of the test body, which are gone by now, so it
        // is cleared before the queue is ended.
        ttaskThread::setWindowAliveCheck(nullptr);
        ttaskThread::uninitMainUI();
    }

    ttestpump m_pump;
    ttestpump m_secondPump;
};

} // namespace

TEST_F(MainThread, ClosurePostedBeforeInitRunsAtTheFirstTickOnTheUiThread)
{
    std::atomic<unsigned long> ranOn { 0 };
    std::thread poster([&] { runOnMainThread([&] { ranOn = zarn::currentThreadId(); }); });
    poster.join();
    // Zero means not run yet. It stays zero after the join and after initMainUI(), so the closure
    // is kept until the first tick and not run on the posting thread.
    EXPECT_EQ(ranOn.load(), 0u);
    ttaskThread* queue = ttaskThread::initMainUI(&m_pump);
    EXPECT_EQ(queue, ttaskThread::getMainThread());
    EXPECT_EQ(m_pump.started.load(), 1);
    EXPECT_EQ(m_pump.period.load(), 16);
    EXPECT_EQ(ranOn.load(), 0u);
    ttaskThread::onMainThreadTimer();
    EXPECT_EQ(ranOn.load(), zarn::currentThreadId());
}

TEST_F(MainThread, ClosuresFromManyThreadsRunOnlyOnThePumpingThread)
{
    ttaskThread::initMainUI(&m_pump);
    const int kThreads = 4;
    const int kEach = 25;
    std::atomic<int> ran { 0 };
    std::atomic<int> wrongThread { 0 };
    unsigned long uiThread = zarn::currentThreadId();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                runOnMainThread([&] {
                    if (zarn::currentThreadId() != uiThread)
                        ++wrongThread;
                    ++ran;
                });
            }
        });
    }
    // Ticks while the posters are still at work, so posting and running overlap until all 100
    // closures have run.
    ASSERT_TRUE(waitUntil([&] {
        ttaskThread::onMainThreadTimer();
        return ran.load() == kThreads * kEach;
    }));
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(wrongThread.load(), 0);
    // Several posts may share one wake-up, so only a lower bound is checked.
    EXPECT_GE(m_pump.wakes.load(), 1);
}

TEST_F(MainThread, ClosureForAWindowThatIsGoneDoesNothing)
{
    ttaskThread::initMainUI(&m_pump);
    std::mutex liveLock;
    std::vector<long long> live = { 7, 9 };
    // Takes the lock so that the list can be read on whichever thread the queue asks from.
    ttaskThread::setWindowAliveCheck(zarn::makeNotify<bool, long long>([&](long long id) {
        std::lock_guard<std::mutex> guard(liveLock);
        return std::find(live.begin(), live.end(), id) != live.end();
    }));
    std::vector<long long> ran;
    std::thread poster([&] {
        // Window 8 is never alive, 9 is alive at the post but closed before the tick, and 7 stays
        // open. Only 7 may run, so the check has to be made when the closure is about to run.
        for (long long id : { 7LL, 8LL, 9LL })
            runOnMainThread(id, [&ran, id] { ran.push_back(id); });
    });
    poster.join();
    {
        // Window 9 closes after the post, before the closure runs.
        std::lock_guard<std::mutex> guard(liveLock);
        live.pop_back();
    }
    ttaskThread::onMainThreadTimer();
    EXPECT_EQ(ran, std::vector<long long>({ 7 }));
}

TEST_F(MainThread, RemoveFromAnotherThreadCompletesAtTheNextTick)
{
    ttaskThread::initMainUI(&m_pump);
    tprobe probe;
    ttask* task = ttaskThread::getMainThread()->postTask(new tprobetask(&probe), 60000, 125, 0);
    ttaskThread::onMainThreadTimer(); // merged, not due
    std::atomic<bool> removed { false };
    // The removal may block until a tick applies it, so it gets its own thread while this one
    // keeps ticking. Joining before the loop could wait forever.
    std::thread remover([&] {
        ttaskThread::removeUITask(task);
        removed = true;
    });
    ASSERT_TRUE(waitUntil([&] {
        ttaskThread::onMainThreadTimer();
        return removed.load();
    }));
    remover.join();
    EXPECT_EQ(probe.deleted.load(), 1);
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST_F(MainThread, NestedTickInsideATaskRunsNothing)
{
    ttaskThread::initMainUI(&m_pump);
    tprobe outer, other;
    int otherRunsInside = -1;
    runOnMainThread([&] {
        ++outer.runs;
        ttaskThread::onMainThreadTimer();
        otherRunsInside = other.runs.load();
    });
    // Queued behind the first closure and already due when that one makes the nested tick; it runs
    // later in the same outer tick.
    runOnMainThread([&] { ++other.runs; });
    ttaskThread::onMainThreadTimer();
    EXPECT_EQ(outer.runs.load(), 1);
    EXPECT_EQ(otherRunsInside, 0);
    EXPECT_EQ(other.runs.load(), 1);
}

TEST_F(MainThread, UninitDeletesTheTasksLeftAndALaterInitStartsAfresh)
{
    ttaskThread::initMainUI(&m_pump);
    tprobe probe;
    ttaskThread::getMainThread()->postTask(new tprobetask(&probe), 60000, 0, 0);
    ttaskThread::uninitMainUI();
    EXPECT_EQ(m_pump.stopped.load(), 1);
    EXPECT_EQ(probe.deleted.load(), 1);
    EXPECT_EQ(probe.runs.load(), 0);

    // A second pump shows that nothing of the first start is kept: its timer is started, and new
    // closures reach the new queue.
    ttaskThread::initMainUI(&m_secondPump);
    EXPECT_EQ(m_secondPump.started.load(), 1);
    std::atomic<int> ran { 0 };
    runOnMainThread([&] { ++ran; });
    ttaskThread::onMainThreadTimer();
    EXPECT_EQ(ran.load(), 1);
}
