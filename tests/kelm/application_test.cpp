// The application on the null port: start message, window list, posting and
// running posted messages, the timers' release at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "kelm/view/view.h"
#include "kelm/resource/resources.h"
#include "kelm/core/theme.h"
#include "kelm/view/message.h"
#include "kelm/core/timer.h"
#include "kelm/core/timerregistry.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

// Counts its start notifications, so a start message delivered twice shows up as 2 instead of
// passing unseen.
class startedApplication : public Application {
public:
    int started { 0 };
    void onStarted() override { ++started; }
};

// Ends its modal loop on the first turn of it.
class endingWindow : public Window {
public:
    void onCreate() override
    {
        // The work is posted instead of done here because no modal loop runs yet during creation.
        // The same window also serves the plain "show" command, so the runnable asks
        // isModalRunning() before ending anything.
        postRunnable(
            [this]() {
                if (isModalRunning())
                    endModal(1);
            },
            "test.end");
    }
};

// Records the windows asked for and the messages its windows get.
class recordingApplication : public Application {
public:
    // Keeps each layout asked for during the test, while made holds only the latest window.
    std::vector<std::string> layouts;
    Window* made { nullptr };
    Window* onCreateWindow(const char* layout) override
    {
        layouts.push_back(layout);
        made = new endingWindow();
        // This reference belongs to the test, which gives it back with release() after closing the
        // window; until then made stays valid even once the window is closed.
        made->addRef();
        return made;
    }
};

class messageWindow : public Window {
public:
    std::vector<uint32_t> ids;
    bool onMessage(Message& message) override
    {
        // Noted before the base class handles it, so the id is listed whatever the base does with
        // the message.
        ids.push_back(message.id);
        return Window::onMessage(message);
    }
};

} // namespace

TEST_F(windowTest, theFirstWindowIsTheMainWindowAndIsFoundById)
{
    showWindow();
    EXPECT_EQ(app->getMainWindowId(), win->getId());
    EXPECT_EQ(Application::findWindow2(win->getId()), win);
    // An id that belongs to no window gives null, not the main window as a fallback.
    EXPECT_EQ(Application::findWindow2(win->getId() + 1000), nullptr);
    EXPECT_NE(win->getPlatformHandle(), 0u);
}

TEST_F(windowTest, postingToAWindowWithoutPlatformWindowAnswersTwo)
{
    Window* hidden = new Window();
    hidden->addRef();
    bool ran = false;
    // The window was never shown, so it has no platform window. The answer 2 means the runnable
    // was refused; the pump afterwards shows it was dropped and not merely delayed.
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
    // Zero is the answer for an accepted runnable. Posting only queues it, so the counter is still
    // 0 until the pump.
    EXPECT_EQ(kept->postRunnable([&keptRuns]() { ++keptRuns; }, "kept"), 0);
    EXPECT_EQ(dropped->postRunnable([&droppedRuns]() { ++droppedRuns; }, "dropped"), 0);
    EXPECT_EQ(keptRuns, 0);
    // The test holds no reference of its own on this view, and its runnable is still queued at
    // this point. The pump must skip that one and still run the one of the view that stayed.
    win->removeChild(dropped);
    port->pumpUntilIdle();
    EXPECT_EQ(keptRuns, 1);
    EXPECT_EQ(droppedRuns, 0);
}

TEST_F(windowTest, theStartMessageCallsOnStartedOnce)
{
    delete app;
    app = new startedApplication();
    // The first pump delivers the start message; the second shows that it does not come again.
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
    // Cleared so that the fixture is not left with a pointer to the deleted application while the
    // registry is checked.
    app = nullptr;
    EXPECT_EQ(TimerRegistry::count(), 0u);
    // Gives the fixture an application again for its own teardown.
    app = new Application();
}

TEST_F(windowTest, showCommandsCreateAndShowTheNamedWindowAndUnknownOnesAreLogged)
{
    delete app;
    auto* recording = new recordingApplication();
    app = recording;
    // A main window that outlives the ones shown, so that closing them does
    // not end the application.
    showWindow();
    // Command names are matched without regard to case, as "SHOWMODAL" and "showModal" show. The
    // shows column says whether a window must be asked for.
    struct commandCase {
        const char* command;
        const char* arg1;
        const char* arg2;
        bool shows;
    } cases[] = {
        { "show", "first.xml", nullptr, true },
        { "SHOWMODAL", "second.xml", "false", true },
        { "showModal", "third.xml", nullptr, true },
        { "explode", "fourth.xml", nullptr, false },
    };
    for (const commandCase& c : cases) {
        SCOPED_TRACE(c.command);
        // Reset for each row, so that a null afterwards means this command made no window, not
        // that an earlier one is still remembered.
        recording->made = nullptr;
        // The answer is true even for "explode": an unknown command counts as handled and makes no
        // window.
        EXPECT_TRUE(app->doCommand(nullptr, nullptr, c.command, c.arg1, c.arg2, nullptr));
        ASSERT_EQ(recording->made != nullptr, c.shows);
        if (!c.shows)
            continue;
        EXPECT_EQ(recording->layouts.back(), c.arg1);
        // The cast holds because the tests run on the null port, whose platform windows are of
        // this class.
        auto* platform = static_cast<PlatformWindow_Null*>(recording->made->getPlatformWindow());
        ASSERT_NE(platform, nullptr);
        EXPECT_TRUE(platform->isVisible());
        // The window is still visible when doCommand returns, after a modal loop too, so closing
        // it and returning the reference from onCreateWindow are left to the test.
        recording->made->close(true);
        recording->made->release();
    }
    // Three of the four rows ask for a layout. The main window does not come through
    // onCreateWindow, or there would be a fourth entry.
    EXPECT_EQ(recording->layouts.size(), 3u);
}

TEST_F(windowTest, aWindowShownWithoutParentBelongsToTheMainWindow)
{
    delete app;
    auto* recording = new recordingApplication();
    app = recording;
    showWindow();
    // No sender and no context are passed, so nothing in the call names an owner; the main window
    // is taken as parent and as platform owner.
    EXPECT_TRUE(app->doCommand(nullptr, nullptr, "show", "second.xml", nullptr, nullptr));
    Window* second = recording->made;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getParent(), win);
    EXPECT_EQ(second->getWindow(), win);
    EXPECT_EQ(second->getOwnerHandle(), win->getPlatformHandle());
    EXPECT_EQ(static_cast<PlatformWindow_Null*>(second->getPlatformWindow())->getOwner(), win->getPlatformHandle());
    second->close(true);
    second->release();
}

TEST_F(windowTest, theThemeAttributeSwitchesTheApplicationsTheme)
{
    ASSERT_NE(Application::theme(), nullptr);
    Theme* dark = new Theme("test.dark");
    Theme* light = new Theme("test.light");
    // The test keeps its own references, so both themes stay alive whichever one the application
    // lets go of.
    dark->addRef();
    light->addRef();
    tAttrValue darkValue;
    darkValue.setObject(dark);
    tAttrValue lightValue;
    lightValue.setObject(light);
    EXPECT_EQ(app->initAttr("theme", darkValue, nullptr), 1);
    EXPECT_EQ(Application::theme(), dark);
    // Zero means the name was not taken. The value does carry a theme, so the unchanged theme
    // below shows that the name decides and not the kind of value.
    EXPECT_EQ(app->initAttr("colour", lightValue, nullptr), 0);
    EXPECT_EQ(Application::theme(), dark);
    // Reaches the same attribute as initAttr, here with another spelling of the name.
    EXPECT_TRUE(app->setProperty("Theme", lightValue, nullptr));
    EXPECT_EQ(Application::theme(), light);
    // The values give up their hold on the themes first, then the test drops its own references.
    darkValue.releasePayload();
    lightValue.releasePayload();
    dark->release();
    light->release();
}

TEST_F(windowTest, aPendingMessageIsDeliveredEvenWhenItsWindowCannotBePostedTo)
{
    auto* window = new messageWindow();
    window->addRef();
    Message message(9001);
    message.flags = MSGFLAG_PENDING;
    // Both messages get the answer 2, so that answer alone does not tell whether a message is
    // lost: the one flagged MSGFLAG_PENDING is kept, the plain one is dropped.
    EXPECT_EQ(app->postMessage(message, window), 2);
    Message plain(9002);
    EXPECT_EQ(app->postMessage(plain, window), 2);
    // This shows the fixture's window, not the local one, which still has no platform window when
    // its pending message reaches it.
    showWindow();
    EXPECT_EQ(std::count(window->ids.begin(), window->ids.end(), 9001u), 1);
    EXPECT_EQ(std::count(window->ids.begin(), window->ids.end(), 9002u), 0);
    window->release();
}

TEST_F(windowTest, aMessageForAWindowGoneBeforeDeliveryIsFreed)
{
    auto* window = new messageWindow();
    window->addRef();
    window->show();
    Message message(9003);
    // The text gives the message something of its own to free.
    message.setText("left behind");
    EXPECT_EQ(app->postMessage(message, window), 0);
    // Closed between posting and pumping, so the message is already queued when its window goes.
    window->close(true);
    window->release();
    // Nothing runs it; the leak check of the address sanitizer would see it.
    port->pumpUntilIdle();
    EXPECT_EQ(Application::findWindow2(message.winId), nullptr);
}

TEST_F(windowTest, windowCommandsCloseMinimiseAndToggleMaximise)
{
    showWindow();
    PlatformWindow_Null* platform = platformWindow();
    // The effect is checked only after a pump, here and for the commands below.
    EXPECT_TRUE(win->doCommand("min"));
    port->pumpUntilIdle();
    EXPECT_TRUE(platform->isMinimized());
    EXPECT_TRUE(win->doCommand("restore"));
    port->pumpUntilIdle();
    EXPECT_TRUE(platform->isMaximized()) << "restore on a window that is not maximized maximizes it";
    // The same command again, in another spelling, takes the maximized window back.
    EXPECT_TRUE(win->doCommand("Restore"));
    port->pumpUntilIdle();
    EXPECT_FALSE(platform->isMaximized());
    bool closed = false;
    win->registerNotify("vwd", [&closed](View*, int64_t) { closed = true; }, "t");
    EXPECT_TRUE(win->doCommand("close"));
    EXPECT_FALSE(closed) << "closing waits for a later turn";
    Window* window = win;
    // Cleared before the release, so that the fixture does not release the window a second time at
    // the end.
    win = nullptr;
    window->release();
    port->pumpUntilIdle();
    EXPECT_TRUE(closed);
}

} // namespace windowtest
