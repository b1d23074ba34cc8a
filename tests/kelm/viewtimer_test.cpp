/*
 * Pins down who ends first, a view or its timer, and what the other does then. A probe timer
 * raises a flag in its destructor, and the fake queue moves time by hand, so each test can release
 * the view or the timer at a chosen moment and then advance further to show that no tick is left
 * over.
 */
#include <gtest/gtest.h>

#include <string>
#include "fakeuiqueue.h"
#include "kelm/view/view.h"
#include "kelm/view/viewtimer.h"
#include "zarn_common/tnotifyimpl.h"

using kelm::tTimerResult;
using kelm::View;
using kelm::ViewTimer;

namespace {

class probeViewTimer : public ViewTimer {
public:
    // The 10 is the period: advancing by 25 gives two calls, at 10 and 20. The flag is written on
    // destruction and must outlive the timer.
    probeViewTimer(View* view, std::function<tTimerResult()> callback, bool* destroyed)
        : ViewTimer(view, zarn::makeNotify<tTimerResult>(std::move(callback)), 10, 1, 0, "probe")
        , m_destroyed(destroyed)
    {
    }
    ~probeViewTimer() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

class ViewTimerTest : public ::testing::Test {
protected:
    kelmtest::fakeUiQueue m_queue;
};

tTimerResult goOn() { return kelm::TIMER_CONTINUE; }

} // namespace

TEST_F(ViewTimerTest, AnUnheldTimerGoesWithItsView)
{
    bool destroyed = false;
    auto* view = new View();
    view->addRef();
    new probeViewTimer(view, goOn, &destroyed);
    m_queue.advance(25);
    view->release();
    EXPECT_TRUE(destroyed);
    // A tick still queued for the destroyed timer would run here.
    m_queue.advance(50);
}

TEST_F(ViewTimerTest, AHeldTimerOutlivesItsViewStopped)
{
    bool destroyed = false;
    int calls = 0;
    auto* view = new View();
    view->addRef();
    auto* timer = new probeViewTimer(
        view,
        [&] {
            ++calls;
            return kelm::TIMER_CONTINUE;
        },
        &destroyed);
    timer->addRef();
    m_queue.advance(25);
    EXPECT_EQ(calls, 2);
    view->release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(timer->getView(), nullptr);
    EXPECT_FALSE(timer->isRunning());
    m_queue.advance(50);
    EXPECT_EQ(calls, 2);
    timer->release();
    EXPECT_TRUE(destroyed);
}

TEST_F(ViewTimerTest, DestroyingTheTimerFirstLeavesTheViewAlone)
{
    bool destroyed = false;
    auto* view = new View();
    view->addRef();
    auto* timer = new probeViewTimer(view, goOn, &destroyed);
    timer->addRef();
    timer->release();
    EXPECT_TRUE(destroyed);
    // under ASan: the view's destruction finds no listener of the timer
    view->release();
}

TEST_F(ViewTimerTest, ACallbackThatDestroysTheViewDestroysTheTimerSafely)
{
    bool destroyed = false;
    auto* view = new View();
    view->addRef();
    std::string capture(64, 'z');
    size_t seen = 0;
    new probeViewTimer(
        view,
        [&, capture] {
            // Drops the view's last reference from inside the timer's own callback. The read of
            // capture afterwards requires the closure to stay alive until it returns, although its
            // timer is already destroyed.
            view->release();
            seen = capture.size();
            return kelm::TIMER_CONTINUE;
        },
        &destroyed);
    m_queue.advance(10);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(seen, capture.size());
    m_queue.advance(50);
}
