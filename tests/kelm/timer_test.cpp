/*
 * Exercises timers by advancing a fake UI queue instead of waiting, so firings can be counted at
 * chosen moments. A probe timer counts its firings and sets a caller's flag when it is destroyed,
 * so a test can learn of the destruction without reading freed memory. Reference counts start at
 * zero, so a test that reads a timer after a stop or a release first takes references of its own.
 * The cases go from plain firing and stopping, through callbacks that stop, restart or destroy
 * their own timer, to the registry that releases every live timer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "fakeuiqueue.h"
#include "kelm/core/timer.h"
#include "kelm/core/timerregistry.h"
#include "kelmlog.h"
#include "zarn_common/tnotifyimpl.h"

using kelm::tTimerResult;
using kelm::Timer;
using kelm::TimerRegistry;
using kelmtest::fakeUiQueue;

namespace {

// A timer that counts its firings and reports its destruction.
class probeTimer : public Timer {
public:
    // In these tests releaseMode 1 makes ending or stopping drop one reference, startmode 1 starts
    // the timer at once, and repeat 0 sets no limit. The flag behind destroyed must outlive the
    // timer.
    probeTimer(std::function<tTimerResult()> callback, int interval, int releaseMode, int startmode, int repeat,
               bool* destroyed = nullptr)
        : Timer(callback ? zarn::makeNotify<tTimerResult>(std::move(callback)) : nullptr, interval, releaseMode,
                startmode, repeat, "probe")
        , m_destroyed(destroyed)
    {
    }
    ~probeTimer() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    int firings { 0 };

protected:
    tTimerResult onTimer() override
    {
        // Counted before the base call, because a callback may destroy this object and the counter
        // with it.
        ++firings;
        return Timer::onTimer();
    }

private:
    bool* m_destroyed { nullptr };
};

tTimerResult goOn() { return kelm::TIMER_CONTINUE; }

class TimerTest : public ::testing::Test {
protected:
    // googletest makes a new fixture for each test, so each one starts with its own queue and no
    // tasks left from another.
    fakeUiQueue m_queue;
};

} // namespace

TEST_F(TimerTest, FiringFollowsIntervalAndRepeatCount)
{
    struct tcase {
        int interval, startmode, repeat, waitMs, firings;
        bool runningAfter;
    };
    const tcase cases[] = {
        // first firing one interval after construction, not at once
        { 16, 1, 0, 15, 0, true },
        { 16, 1, 0, 17, 1, true },
        { 16, 1, 0, 100, 6, true },
        // one-shot, and a count of three
        { 50, 1, 1, 500, 1, false },
        { 20, 1, 3, 500, 3, false },
        // startmode other than 1 waits for start
        { 16, 0, 0, 200, 0, false },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " repeat " << c.repeat << " wait "
                                        << c.waitMs);
        auto* timer = new probeTimer(goOn, c.interval, 0, c.startmode, c.repeat);
        timer->addRef();
        // At an interval of 16, nothing has fired after 15 ms, one firing after 17, and six after
        // 100, since 6 * 16 = 96.
        m_queue.advance(c.waitMs);
        EXPECT_EQ(timer->firings, c.firings);
        EXPECT_EQ(timer->isRunning(), c.runningAfter);
        timer->stop();
        // Long enough for several more intervals, so a task that survived the stop would raise the
        // count.
        m_queue.advance(200);
        EXPECT_EQ(timer->firings, c.firings);
        timer->release();
    }
}

TEST_F(TimerTest, CallbackAnsweringEndStopsAndReleasesAReleaseOnStopTimer)
{
    bool destroyed = false;
    int calls = 0;
    // never retained: ending destroys it
    new probeTimer([&] { return ++calls < 2 ? kelm::TIMER_CONTINUE : kelm::TIMER_END; }, 10, 1, 1, 0, &destroyed);
    // The firings at 10 and 20 ms are the two calls; the remaining 80 ms would show any that came
    // after the end.
    m_queue.advance(100);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(destroyed);

    // retained: ending drops one reference only
    destroyed = false;
    auto* kept = new probeTimer([] { return kelm::TIMER_END; }, 10, 1, 1, 0, &destroyed);
    kept->addRef();
    kept->addRef();
    m_queue.advance(50);
    EXPECT_FALSE(destroyed);
    // Two references were taken and ending gave back one, so the timer can still be read here.
    EXPECT_EQ(kept->getRefCount(), 1);
    EXPECT_FALSE(kept->isRunning());
    kept->release();
    EXPECT_TRUE(destroyed);
}

TEST_F(TimerTest, StopReleasesOnlyARunningReleaseOnStopTimer)
{
    bool destroyed = false;
    auto* timer = new probeTimer(goOn, 10, 1, 0, 0, &destroyed);
    timer->addRef();
    timer->stop(); // idle: nothing to release
    EXPECT_EQ(timer->getRefCount(), 1);
    timer->start(10, 0);
    m_queue.advance(25);
    // Started with interval 10, it fires at 10 and 20 ms; the third would come at 30.
    EXPECT_EQ(timer->firings, 2);
    timer->stop(); // running: drops the reference, which destroys it
    EXPECT_TRUE(destroyed);
    // The timer is gone, so a task still queued for it would now run on freed memory.
    m_queue.advance(50);

    destroyed = false;
    auto* plain = new probeTimer(goOn, 10, 0, 1, 0, &destroyed);
    plain->addRef();
    plain->stop();
    // With releaseMode 0 a stop leaves the references alone, and the owner has to release the
    // timer itself.
    EXPECT_EQ(plain->getRefCount(), 1);
    EXPECT_FALSE(plain->isRunning());
    plain->release();
    EXPECT_TRUE(destroyed);
}

TEST_F(TimerTest, StopInsideTheCallbackEndsTheTaskAtTheNextTick)
{
    kelmtest::traceCapture log("StopInsideTheCallback");
    bool destroyed = false;
    // Captured by reference: the lambda is built before the timer exists and reads the pointer
    // only when it fires, after the assignment.
    probeTimer* timer = nullptr;
    bool finishedCallback = false;
    timer = new probeTimer(
        [&] {
            timer->stop();
            // A stop from inside the callback is only a request. The timer counts as running until
            // the next tick carries it out, at 20 ms here.
            EXPECT_TRUE(timer->isRunning());
            finishedCallback = true;
            return kelm::TIMER_CONTINUE;
        },
        10, 1, 1, 0, &destroyed);
    timer->addRef();
    timer->addRef();
    m_queue.advance(10);
    EXPECT_TRUE(finishedCallback);
    EXPECT_EQ(timer->firings, 1);
    EXPECT_EQ(log.count("meet stop req,so ignore."), 0);
    m_queue.advance(10);
    EXPECT_EQ(timer->firings, 1);
    // This tick takes up the request in place of calling the callback, which is why firings stays
    // at 1.
    EXPECT_EQ(log.count("meet stop req,so ignore."), 1);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->getRefCount(), 1); // the stop's release, once
    m_queue.advance(100);
    EXPECT_EQ(timer->firings, 1);
    timer->release();
    EXPECT_TRUE(destroyed);
}

TEST_F(TimerTest, StopInsideTheLastPermittedFiringStillReleases)
{
    bool destroyed = false;
    probeTimer* timer = nullptr;
    timer = new probeTimer(
        [&] {
            timer->stop();
            return kelm::TIMER_CONTINUE;
        },
        10, 1, 1, 1, &destroyed);
    // No reference was taken, so the release that belongs to the stop destroys the timer.
    m_queue.advance(10);
    // the queue drops a one-shot's task after its run: no later tick would
    // carry out the stop
    EXPECT_TRUE(destroyed);
}

TEST_F(TimerTest, StartInsideTheCallbackReplacesTheTask)
{
    kelmtest::traceCapture log("StartInsideTheCallback");
    probeTimer* timer = nullptr;
    std::vector<long long> firedAt;
    bool stopFirst = false;
    timer = new probeTimer(
        [&] {
            firedAt.push_back(m_queue.elapsedMs());
            // Only the first firing restarts the timer. It comes at 10 ms, and the new interval
            // puts the next ones at 40 and 70, which makes three within 75 ms.
            if (firedAt.size() == 1) {
                if (stopFirst)
                    timer->stop();
                timer->start(30, 0);
            }
            return kelm::TIMER_CONTINUE;
        },
        10, 0, 1, 0);
    timer->addRef();
    m_queue.advance(75);
    // An assertion, since the lines below index the vector.
    ASSERT_EQ(firedAt.size(), 3u);
    EXPECT_NEAR(firedAt[1] - firedAt[0], 30, 1);
    EXPECT_NEAR(firedAt[2] - firedAt[1], 30, 1);
    EXPECT_EQ(timer->getInterval(), 30);
    EXPECT_EQ(log.count("overwrite last stop()"), 0);

    // a start after an in-callback stop overrides the stop
    firedAt.clear();
    stopFirst = true;
    timer->start(10, 0);
    m_queue.advance(75);
    EXPECT_EQ(log.count("overwrite last stop()"), 1);
    // The same three firings as before: the restart has to win over the stop requested just ahead
    // of it.
    EXPECT_EQ(firedAt.size(), 3u);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_FALSE(timer->isStopRequested());
    timer->release();
}

// Under ASan: neither the timer nor its callable may be touched after the
// callback destroyed the timer.
TEST_F(TimerTest, DestructionInsideTheCallbackIsSafe)
{
    enum { DELETE_IT, RELEASE_OWNER, RELEASE_OF_RETAINED };
    for (int way : { DELETE_IT, RELEASE_OWNER, RELEASE_OF_RETAINED }) {
        SCOPED_TRACE(way);
        bool destroyed = false;
        probeTimer* timer = nullptr;
        std::string capture(64, 'x'); // lives in the callable, read after the destruction
        size_t seen = 0;
        timer = new probeTimer(
            [&, capture] {
                if (way == DELETE_IT)
                    delete timer;
                else
                    timer->release();
                seen = capture.size();
                return kelm::TIMER_CONTINUE;
            },
            10, 0, 1, 0, &destroyed);
        // A plain delete ignores the count, so a reference is taken only where the callback gives
        // it back with release.
        if (way != DELETE_IT)
            timer->addRef();
        m_queue.advance(10);
        EXPECT_EQ(seen, capture.size());
        // the reference the tick holds keeps a retained timer until the callback returned
        EXPECT_TRUE(destroyed);
        m_queue.advance(50);
        EXPECT_EQ(TimerRegistry::count(), 0u);
    }
}

TEST_F(TimerTest, ReplacingTheNotifyInsideTheCallbackKeepsTheRunningOne)
{
    probeTimer* timer = nullptr;
    std::string capture(64, 'y');
    size_t seen = 0;
    int secondCalls = 0;
    timer = new probeTimer(
        [&, capture] {
            // Replaces the callable that is running at this moment. Called with just a notify, it
            // starts the timer for a single firing after 700 ms.
            timer->startWithNotify([&] {
                ++secondCalls;
                return kelm::TIMER_CONTINUE;
            });
            // Reads the old callable's copy after the replacement, which fails if that copy was
            // freed too early.
            seen = capture.size();
            return kelm::TIMER_CONTINUE;
        },
        10, 0, 1, 0);
    timer->addRef();
    m_queue.advance(10);
    EXPECT_EQ(seen, capture.size());
    EXPECT_EQ(timer->getInterval(), 700);
    EXPECT_EQ(timer->getRepeat(), 1);
    // Stops one millisecond short of the 700, and the next advance passes it, so the firing is
    // pinned between the two.
    m_queue.advance(699);
    EXPECT_EQ(secondCalls, 0);
    m_queue.advance(2);
    EXPECT_EQ(secondCalls, 1);
    m_queue.advance(1000);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_FALSE(timer->isRunning());
    timer->release();
}

TEST_F(TimerTest, StartWithAnEmptyNotifyKeepsTheOldOne)
{
    int calls = 0;
    auto* timer = new probeTimer(
        [&] {
            ++calls;
            return kelm::TIMER_CONTINUE;
        },
        10, 0, 0, 0);
    timer->addRef();
    // The timer was made idle, so this call is what starts it: with the old callback, once, after
    // 700 ms.
    timer->startWithNotify(nullptr);
    m_queue.advance(699);
    EXPECT_EQ(calls, 0);
    m_queue.advance(2);
    EXPECT_EQ(calls, 1);
    timer->stop(); // after a one-shot: harmless
    m_queue.advance(1000);
    EXPECT_EQ(calls, 1);
    timer->release();
}

TEST_F(TimerTest, RegistryListsLiveTimersAndReleasesAll)
{
    bool unretainedGone = false;
    bool retainedGone = false;
    auto* unretained = new probeTimer(goOn, 10, 0, 1, 0, &unretainedGone);
    auto* retained = new probeTimer(goOn, 10, 0, 1, 0, &retainedGone);
    retained->addRef();
    retained->addRef();
    EXPECT_EQ(TimerRegistry::count(), 2u);
    EXPECT_TRUE(TimerRegistry::contains(unretained));

    // Drops one reference from each timer. The first has none to spare and is destroyed; the
    // second goes from two to one.
    TimerRegistry::releaseAll();
    EXPECT_TRUE(unretainedGone);
    EXPECT_FALSE(retainedGone);
    EXPECT_EQ(retained->getRefCount(), 1);
    EXPECT_EQ(TimerRegistry::count(), 0u);
    EXPECT_FALSE(TimerRegistry::isReleasingAll());
    m_queue.advance(30);
    // Leaving the registry does not stop a timer: it fires at 10, 20 and 30 ms as before.
    EXPECT_EQ(retained->firings, 3);
    retained->release(); // no assertion: being out of the registry is expected now
    EXPECT_TRUE(retainedGone);
}

namespace {
// Destroys another timer with itself, as an owner of several timers does.
class ownerTimer : public Timer {
public:
    ownerTimer() : Timer(nullptr, 10, 0, 0, 0, "owner") {}
    // Deletes the owned timer outright, whatever its count, so nobody else may hold a reference to
    // it. Without an owned timer the pointer is null and the delete does nothing.
    ~ownerTimer() override { delete m_owned; }
    void own(Timer* timer) { m_owned = timer; }

private:
    Timer* m_owned { nullptr };
};
} // namespace

TEST_F(TimerTest, ReleaseAllSkipsATimerDestroyedByAnEarlierOne)
{
    bool ownedGone = false;
    // listed before the owned timer, so it destroys that one before its turn
    auto* owner = new ownerTimer();
    owner->own(new probeTimer(goOn, 10, 0, 1, 0, &ownedGone));
    kelmtest::traceCapture log("ReleaseAllCascade");
    // The owner's release destroys both timers, so the walk must notice that the second is gone
    // before it reaches it.
    TimerRegistry::releaseAll();
    EXPECT_TRUE(ownedGone);
    EXPECT_EQ(TimerRegistry::count(), 0u);
    EXPECT_FALSE(log.contains("kelm::Timer::~Timer"));
}
