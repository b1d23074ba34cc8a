// The application on the null port: start message, window list, posting and
// running posted messages, the timers' release at the end.

#include <gtest/gtest.h>

#include "kelm/control/view.h"
#include "kelm/message.h"
#include "kelm/timer.h"
#include "kelm/timerregistry.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

class startedApplication : public Application {
public:
    int started { 0 };
    void onStarted() override { ++started; }
};

} // namespace

TEST_F(windowTest, theFirstWindowIsTheMainWindowAndIsFoundById)
{
    showWindow();
    EXPECT_EQ(app->getMainWindowId(), win->getId());
    EXPECT_EQ(Application::findWindow2(win->getId()), win);
    EXPECT_EQ(Application::findWindow2(win->getId() + 1000), nullptr);
    EXPECT_NE(win->getPlatformHandle(), 0u);
}

TEST_F(windowTest, postingToAWindowWithoutPlatformWindowAnswersTwo)
{
    Window* hidden = new Window();
    hidden->addRef();
    bool ran = false;
    EXPECT_EQ(hidden->postRunnable([&ran]() { ran = true; }, "test"), 2);
    port->pumpUntilIdle();
    EXPECT_FALSE(ran);
    hidden->release();
}

TEST_F(windowTest, aRunnableRunsOnALaterPumpAndNotAfterItsViewIsGone)
{
    showWindow();
    View* kept = new View();
    View* dropped = new View();
    win->addChild(kept);
    win->addChild(dropped);
    int keptRuns = 0;
    int droppedRuns = 0;
    EXPECT_EQ(kept->postRunnable([&keptRuns]() { ++keptRuns; }, "kept"), 0);
    EXPECT_EQ(dropped->postRunnable([&droppedRuns]() { ++droppedRuns; }, "dropped"), 0);
    EXPECT_EQ(keptRuns, 0);
    win->removeChild(dropped);
    port->pumpUntilIdle();
    EXPECT_EQ(keptRuns, 1);
    EXPECT_EQ(droppedRuns, 0);
}

TEST_F(windowTest, theStartMessageCallsOnStartedOnce)
{
    delete app;
    app = new startedApplication();
    port->pumpUntilIdle();
    port->pumpUntilIdle();
    EXPECT_EQ(static_cast<startedApplication*>(app)->started, 1);
}

TEST_F(windowTest, theApplicationsEndReleasesEveryTimerLeft)
{
    // Started and never stopped: only the application's end frees them.
    new Timer(nullptr, 1000, 0, 1, 0, "left.one");
    new Timer(nullptr, 1000, 0, 0, 0, "left.two");
    EXPECT_EQ(TimerRegistry::count(), 2u);
    delete app;
    app = nullptr;
    EXPECT_EQ(TimerRegistry::count(), 0u);
    app = new Application();
}

} // namespace windowtest
