/*
 * Checks the life of a TThread object: starting, restarting, stopping, waiting, and who deletes
 * it, and then postRunThread(), which runs a callable on a thread of its own. The test class takes
 * its body as a closure and reports its destruction to a counter outside the object. Tests keep
 * the handle that start() answers, because it outlives the object and can still be waited on or
 * asked whether the thread runs. Depending on the flags, an object ends through release(), through
 * delete, or by itself after run().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include "threadtestutil.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/tpostrunthread.h"
#include "zarn_common/tthread.h"

using threadtest::tgate;
using threadtest::waitUntil;
using zarn::TThread;

namespace {

// A thread whose body the test gives; counts its runs and its destruction.
class ttestthread : public TThread {
public:
    ttestthread(int flags, std::function<void(ttestthread*)> body, std::atomic<int>* destroyed = nullptr)
        : TThread("testthread", flags)
        , m_body(std::move(body))
        , m_destroyed(destroyed)
    {
    }
    ~ttestthread() override
    {
        // Has to come first in this destructor. Once the body ends, m_body is destroyed and the
        // object is no longer a ttestthread, while the thread might still be inside run().
        stopBeforeDestroy();
        if (m_destroyed)
            ++*m_destroyed;
    }
    void run() override
    {
        // Raised before the body starts, so a test that waits for a count of 1 knows that run()
        // has been entered.
        ++runs;
        lastThreadId = zarn::currentThreadId();
        m_body(this);
    }
    // Polls the stop request as the system's workers do between units of work.
    void pollUntilStopped()
    {
        while (!isStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        returned = true;
    }

    std::atomic<int> runs { 0 };
    std::atomic<unsigned long> lastThreadId { 0 };
    std::atomic<bool> returned { false };

private:
    std::function<void(ttestthread*)> m_body;
    std::atomic<int>* m_destroyed;
};

} // namespace

TEST(Thread, StartTwiceMakesOneThreadAndAnswersTheSameHandle)
{
    tgate gate;
    auto* thread = new ttestthread(TThread::FLAG_WAIT_STOP, [&](ttestthread*) { gate.pass(); });
    zarn::tthreadhandle first = thread->start();
    ASSERT_TRUE(first);
    EXPECT_EQ(thread->start(), first);
    // Despite its name, IsThreadExit() answers true while the thread is alive, as here, and false
    // once it has ended, as in the next test.
    EXPECT_TRUE(zarn::IsThreadExit(first));
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    EXPECT_EQ(thread->start(), first);
    EXPECT_EQ(thread->runs.load(), 1);
    // This body never looks at the stop request, so the gate must open before release(), which
    // waits for run() to return.
    gate.open();
    thread->release();
}

TEST(Thread, StartAfterFinishRunsAgainOnANewThread)
{
    auto* thread = new ttestthread(TThread::FLAG_WAIT_STOP, [](ttestthread*) {});
    zarn::tthreadhandle first = thread->start();
    first->waitEnd();
    EXPECT_EQ(thread->getState(), TThread::STATE_FINISHED);
    EXPECT_FALSE(zarn::IsThreadExit(first));
    // The first run has ended, so the same object gets a new thread and a new handle, and its run
    // counter goes on to 2.
    zarn::tthreadhandle second = thread->start();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    second->waitEnd();
    EXPECT_EQ(thread->runs.load(), 2);
    thread->release();
}

TEST(Thread, StopAndWaitFromInsideRunReturnsAtOnce)
{
    std::atomic<bool> stopRequested { false };
    auto* thread = new ttestthread(TThread::FLAG_WAIT_STOP, [&](ttestthread* self) {
        EXPECT_TRUE(self->isCurrentThread());
        // A thread cannot wait for its own end, so the call answers true at once but leaves the
        // stop request set. The flag is copied inside run() because it is cleared again by the
        // time the thread has ended.
        EXPECT_TRUE(self->stopAndWait());
        stopRequested = self->isStopRequested();
    });
    thread->start()->waitEnd();
    EXPECT_TRUE(stopRequested.load());
    EXPECT_FALSE(thread->isStopRequested());
    thread->release();
}

TEST(Thread, ReleaseOfAWaitStopThreadReturnsAfterRunReturned)
{
    std::atomic<int> destroyed { 0 };
    std::atomic<bool> returned { false };
    auto* thread = new ttestthread(
        TThread::FLAG_WAIT_STOP,
        [&](ttestthread* self) {
            self->pollUntilStopped();
            returned = true;
        },
        &destroyed);
    zarn::tthreadhandle handle = thread->start();
    // Makes sure the body is already polling, so that release() has a running thread to stop.
    ASSERT_TRUE(waitUntil([&] { return thread->runs.load() == 1; }));
    thread->release();
    // This is the test's own flag, not the member of the same name, which went away with the
    // object.
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(handle->isRunning());
}

TEST(Thread, DelAutoObjectDeletesItselfAfterRun)
{
    std::atomic<int> destroyed { 0 };
    auto* thread = new ttestthread(TThread::FLAG_DEL_AUTO, [](ttestthread*) {}, &destroyed);
    // The object may already have deleted itself when start() returns, so only the handle is used
    // from here on.
    zarn::tthreadhandle handle = thread->start();
    ASSERT_TRUE(handle);
    handle->waitEnd();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Thread, DestroyingARunningThreadStopsAndJoinsItFirst)
{
    std::atomic<int> destroyed { 0 };
    auto* thread = new ttestthread(0, [](ttestthread* self) { self->pollUntilStopped(); }, &destroyed);
    zarn::tthreadhandle handle = thread->start();
    ASSERT_TRUE(waitUntil([&] { return thread->runs.load() == 1; }));
    // Neither flag is set, so the test owns the object. The destructor asks for the stop and
    // waits, which lets the polling loop end before the members go.
    delete thread;
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(handle->isRunning());
}

TEST(Thread, ReleaseOnTheThreadItselfDeletesTheObjectWhenRunReturns)
{
    std::atomic<int> destroyed { 0 };
    std::atomic<bool> aliveAfterRelease { false };
    auto* thread = new ttestthread(
        TThread::FLAG_WAIT_STOP,
        [&](ttestthread* self) {
            // The object has to survive this call: the closure still running is its member, and
            // the next line reads runs through self. The delete follows when run() returns.
            self->release();
            aliveAfterRelease = destroyed.load() == 0 && self->runs.load() == 1;
        },
        &destroyed);
    zarn::tthreadhandle handle = thread->start();
    handle->waitEnd();
    EXPECT_TRUE(aliveAfterRelease.load());
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(PostRunThread, RunsTheCallableOnItsOwnThreadAndDeletesIt)
{
    // Holds pointers to the test's counters, because the callable is deleted on the other thread
    // before they are checked.
    struct tcallable : zarn::tNotifyTmp<void> {
        std::atomic<int>* calls;
        std::atomic<int>* deleted;
        std::atomic<unsigned long>* threadId;
        void invoke() override
        {
            ++*calls;
            *threadId = zarn::currentThreadId();
        }
        ~tcallable() override { ++*deleted; }
    };
    // A negative delay has to work like no delay: the callable still runs exactly once.
    for (int delayMs : { 0, -5, 20 }) {
        std::atomic<int> calls { 0 };
        std::atomic<int> deleted { 0 };
        std::atomic<unsigned long> threadId { 0 };
        auto* callable = new tcallable();
        callable->calls = &calls;
        callable->deleted = &deleted;
        callable->threadId = &threadId;
        // Hands the callable over; the thread deletes it, and the test does not touch it again.
        zarn::tthreadhandle handle = zarn::postRunThread(callable, delayMs);
        ASSERT_TRUE(handle);
        handle->waitEnd();
        EXPECT_EQ(calls.load(), 1) << delayMs;
        EXPECT_EQ(deleted.load(), 1) << delayMs;
        EXPECT_EQ(threadId.load(), handle->threadId());
        EXPECT_NE(threadId.load(), zarn::currentThreadId());
    }
}

TEST(PostRunThread, TakesAClosure)
{
    auto token = std::make_shared<int>(1);
    std::atomic<int> calls { 0 };
    zarn::tthreadhandle handle = zarn::postRunThread([token, &calls] { calls += *token; }, 0);
    ASSERT_TRUE(handle);
    handle->waitEnd();
    EXPECT_EQ(calls.load(), 1);
    // The closure held a second reference to the token. A count of 1 shows that it was destroyed
    // before waitEnd() returned.
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Thread, ExceptionLeavingRunEndsTheThreadNormally)
{
    auto* thread = new ttestthread(TThread::FLAG_WAIT_STOP, [](ttestthread*) { throw std::runtime_error("boom"); });
    // An exception that leaves a thread's entry function ends the whole program. Getting past this
    // wait means it was caught earlier and the thread went through its normal end.
    thread->start()->waitEnd();
    EXPECT_EQ(thread->getState(), TThread::STATE_FINISHED);
    thread->release();
}

TEST(Thread, ProcessorCountIsAtLeastOne) { EXPECT_GE(zarn::getProcessorCount(), 1); }
