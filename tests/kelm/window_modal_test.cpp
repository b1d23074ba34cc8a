// Windows on the null port: placement, the modal loop, closing, maximize at
// the first show, the main window's end, a second window's own layers, and
// a size the platform window reports.

#include <gtest/gtest.h>

#include <string>
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/window/dialog.h"
#include "kelmlog.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

// Refuses to close until a test sets `allow`, and counts in `asked` how often closing consulted
// it.
class refusingWindow : public Window {
public:
    bool allow { false };
    int asked { 0 };
    bool canClose() override
    {
        ++asked;
        return allow;
    }
};

// A window that only its platform window holds: gone once destroyed.
Window* showLoose(int width, int height, Window* parent = nullptr)
{
    // The test takes no reference, so the pointer is dead once the window is destroyed. After
    // closing, tests look at app->windowCount() or at an id noted earlier instead.
    auto* window = new Window(parent);
    window->setSize(width, height);
    window->show();
    return window;
}

// The cast is unchecked and holds because these tests run on the null port. Ask again rather than
// keep the result, as it goes with the platform window.
PlatformWindow_Null* nullWindow(Window* window)
{
    return static_cast<PlatformWindow_Null*>(window->getPlatformWindow());
}

} // namespace

TEST_F(windowTest, aWindowIsPlacedByItsAlignBitsInTheWorkArea)
{
    port->setMonitors({ { RectInt { 0, 0, 1000, 800 }, RectInt { 0, 0, 1000, 800 } } });
    // Worked for the 1000 by 800 area: right and bottom give 1000 - 200 - 10 = 790 and 800 - 100 -
    // 10 = 690; centred gives 800 / 2 + 10 = 410 and 700 / 2 + 10 = 360; filled gives 1000 - 20 =
    // 980 and 800 - 20 = 780. Without align bits the margins play no part.
    struct placeCase {
        int align;
        RectInt expected;
    } cases[] = {
        { 0x202, { 790, 690, 200, 100 } },  // bottom, right
        { 0x101, { 10, 10, 200, 100 } },    // top, left
        { 0x404, { 410, 360, 200, 100 } },  // centred, margins added
        { 0x808, { 10, 10, 980, 780 } },    // filled inside the margins
        { 0, { 0, 0, 200, 100 } },          // left and top values as they are
    };
    for (const placeCase& c : cases) {
        SCOPED_TRACE(c.align);
        auto* window = new Window();
        window->addRef();
        window->setSize(200, 100);
        window->setMargins(tBoxSides { 10, 10, 10, 10 });
        window->setAlign(c.align);
        window->show();
        port->pumpUntilIdle();
        EXPECT_EQ(nullWindow(window)->getRect(), c.expected);
        EXPECT_EQ(window->getRect().width, c.expected.width);
        EXPECT_EQ(window->getRect().height, c.expected.height);
        window->close(true);
        window->release();
        // The window was the application's main window, and closing that one makes the application
        // quit, so the next case needs a fresh one.
        delete app;
        app = new Application();
    }
}

TEST_F(windowTest, aWindowAttachedToTheMainWindowIsCentredInIt)
{
    showWindow(600, 400);
    auto* second = new Window();
    second->addRef();
    second->attachToOwner(win);
    second->setSize(200, 100);
    second->setAlign(0x404);
    second->show();
    port->pumpUntilIdle();
    // Centred in the 600 by 400 owner: (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150.
    EXPECT_EQ(second->computeWindowRect(), (RectInt { 200, 150, 200, 100 }));
    EXPECT_EQ(nullWindow(second)->getRect(), (RectInt { 200, 150, 200, 100 }));
    EXPECT_EQ(nullWindow(second)->getOwner(), win->getPlatformHandle());
    second->close(true);
    second->release();
}

TEST_F(windowTest, aSecondWindowKeepsItsOwnLayersAndTheMainWindowStillPaints)
{
    showWindow(400, 300);
    port->pumpUntilIdle();
    auto* second = new Window();
    second->addRef();
    second->attachToOwner(win);
    second->setSize(120, 80);
    second->show();
    port->pumpUntilIdle();
    Layer* mainRoot = win->getLayerTree().getRoot();
    Layer* secondRoot = second->getLayerTree().getRoot();
    ASSERT_NE(mainRoot, nullptr);
    ASSERT_NE(secondRoot, nullptr);
    EXPECT_NE(mainRoot, secondRoot);
    EXPECT_EQ(win->getLayerTree().getWidth(), 400);
    EXPECT_EQ(second->getLayerTree().getWidth(), 120);
    EXPECT_EQ(nullWindow(second)->getScreenPixels().width(), 120);

    // The checks ask for more presents than before, not for an exact number, as one invalidate may
    // lead to several.
    const int presented = nullWindow(win)->getPresentCount();
    win->invalidate();
    port->pumpUntilIdle();
    EXPECT_GT(nullWindow(win)->getPresentCount(), presented);
    EXPECT_EQ(nullWindow(win)->getScreenPixels().width(), 400);

    // Taking down the second window must leave the main window's root layer and its painting as
    // they were.
    second->close(true);
    second->release();
    port->pumpUntilIdle();
    const int presentedAfter = nullWindow(win)->getPresentCount();
    win->invalidate();
    port->pumpUntilIdle();
    EXPECT_GT(nullWindow(win)->getPresentCount(), presentedAfter);
    EXPECT_EQ(win->getLayerTree().getRoot(), mainRoot);
}

TEST_F(windowTest, aSizeThePlatformReportsLaysTheWindowOutAgain)
{
    showWindow(400, 300);
    auto* child = new View();
    child->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_MATCH_PARENT);
    win->addChild(child);
    port->pumpUntilIdle();
    EXPECT_EQ(child->getRect().width, 400);
    // Noted after the pump, so that the calls made by the first show and layout are already in it.
    const int setRects = nullWindow(win)->getSetRectCount();
    // Called directly, in the place of a platform window reporting a new rect.
    win->onDidPlatformWinRectChanged(30, 40, 640, 480);
    port->pumpUntilIdle();
    EXPECT_EQ(win->getRect().width, 640);
    EXPECT_EQ(win->getRect().height, 480);
    EXPECT_EQ(win->getLayerTree().getWidth(), 640);
    EXPECT_EQ(win->getLayerTree().getHeight(), 480);
    EXPECT_EQ(child->getRect().width, 640);
    EXPECT_EQ(child->getRect().height, 480);
    // The platform is not told back what it reported.
    EXPECT_EQ(nullWindow(win)->getSetRectCount(), setRects);
}

TEST_F(windowTest, closingTwiceBeforeTheRunnerRanIsIgnored)
{
    Window* window = showLoose(200, 100);
    kelmtest::traceCapture log("close_twice");
    window->close();
    window->close();
    EXPECT_TRUE(log.contains("Window::close(),already closing,ignore.")) << log.text();
    // The first close has merely been queued, so the window still counts until the pump below.
    EXPECT_EQ(app->windowCount(), 1);
    port->pumpUntilIdle();
    EXPECT_EQ(app->windowCount(), 0);
}

TEST_F(windowTest, aRefusedCloseKeepsTheWindowAndALaterCloseAsksAgain)
{
    auto* window = new refusingWindow();
    showWindow(200, 100, window);
    window->close();
    port->pumpUntilIdle();
    EXPECT_EQ(window->asked, 1);
    EXPECT_NE(window->getPlatformHandle(), 0u);
    // The closing mark has to be cleared by the refusal; otherwise the next close would be ignored
    // as already closing.
    EXPECT_FALSE(window->isClosing());
    window->allow = true;
    window->close();
    port->pumpUntilIdle();
    EXPECT_EQ(window->asked, 2);
    EXPECT_EQ(window->getPlatformHandle(), 0u);
}

TEST_F(windowTest, aCloseAskedInsideTheNestedPumpWaitsForALaterTurn)
{
    Window* window = showLoose(200, 100);
    // Starts as true, so the test also fails if the runnable never runs.
    bool closedInside = true;
    window->postRunnable(
        [&]() {
            window->close(true);
            closedInside = app->windowCount() == 0;
        },
        "close.inside");
    // Outside a pump close(true) destroys the window at once, as other tests here rely on. Inside
    // this call the window must outlive the runnable that closes it.
    app->processMessage();
    EXPECT_FALSE(closedInside);
    port->pumpUntilIdle();
    EXPECT_EQ(app->windowCount(), 0);
}

TEST_F(windowTest, theModalLoopDisablesAndShadesTheOwnerUntilItEnds)
{
    showWindow(600, 400);
    auto* dialog = new Dialog(win);
    dialog->addRef();
    dialog->setSize(200, 100);
    bool ownerDisabled = false;
    bool ownerDark = false;
    // Neither 0 nor 7, so the value checked below can only come from the inner showModal.
    int reentered = -1;
    // Posted before showModal blocks, so it is the modal loop itself that runs it. Without it
    // nothing would end the loop.
    win->postRunnable(
        [&]() {
            ownerDisabled = !nullWindow(win)->isEnabled();
            ownerDark = win->isDark();
            // The dialog is modal already, so this returns 0 at once instead of starting a loop
            // within the loop.
            reentered = dialog->showModal(true);
            dialog->endModal(7);
        },
        "modal.end");
    const int activated = nullWindow(win)->getActivateCount();
    EXPECT_EQ(dialog->showModal(true), 7);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(ownerDark);
    EXPECT_EQ(reentered, 0);
    EXPECT_TRUE(nullWindow(win)->isEnabled());
    EXPECT_FALSE(win->isDark());
    EXPECT_GT(nullWindow(win)->getActivateCount(), activated);
    EXPECT_FALSE(dialog->isModalRunning());
    // The loop's end does not destroy the platform window by itself; that happens by the end of
    // this pump. The reference taken above keeps the dialog readable afterwards.
    port->pumpUntilIdle();
    EXPECT_EQ(dialog->getPlatformHandle(), 0u);
    dialog->release();
}

TEST_F(windowTest, aModalWindowWithoutShadeLeavesItsOwnerBright)
{
    showWindow(600, 400);
    auto* dialog = new Dialog(win);
    dialog->addRef();
    dialog->setSize(200, 100);
    bool ownerDark = true;
    win->postRunnable(
        [&]() {
            ownerDark = win->isDark();
            // A plain close ends the loop as well, and showModal then returns 0.
            dialog->close();
        },
        "modal.close");
    EXPECT_EQ(dialog->showModal(false), 0);
    EXPECT_FALSE(ownerDark);
    EXPECT_TRUE(nullWindow(win)->isEnabled());
    dialog->release();
}

TEST_F(windowTest, theOwnerDestroyedWhileAModalLoopRunsIsLeftAlone)
{
    showWindow(600, 400);
    // A second window serves as owner, because closing the main window would quit the application.
    // The runnable is posted to `win`, which outlives the owner.
    Window* owner = showLoose(300, 200);
    // Taken while the owner lives; after it is closed the id is the one thing left to ask about
    // it.
    const int ownerId = owner->getId();
    auto* dialog = new Dialog(owner);
    dialog->addRef();
    dialog->setSize(100, 50);
    win->postRunnable(
        [&]() {
            owner->close(true);
            EXPECT_EQ(Application::findWindow2(ownerId), nullptr);
            dialog->endModal(3);
        },
        "owner.gone");
    EXPECT_EQ(dialog->showModal(true), 3);
    port->pumpUntilIdle();
    EXPECT_EQ(dialog->getWindow(), nullptr);
    dialog->release();
}

TEST_F(windowTest, maxmizeBeforeTheFirstShowMaximizesRightAfterIt)
{
    auto* window = new Window();
    window->setAttr("maxmize", "true", nullptr);
    showWindow(300, 200, window);
    EXPECT_TRUE(platformWindow()->isMaximized());
    tAttrValue state;
    ASSERT_TRUE(win->getAttrValue("maxmize", state));
    EXPECT_EQ(state.intValue(), 1);
    // The command toggles: the first call leaves the maximized state and the second goes back to
    // it.
    win->doCommand("restore");
    port->pumpUntilIdle();
    EXPECT_FALSE(platformWindow()->isMaximized());
    win->doCommand("restore");
    port->pumpUntilIdle();
    EXPECT_TRUE(platformWindow()->isMaximized());
}

TEST_F(windowTest, theCaptionAttributeIsTheTitle)
{
    auto* window = new Window();
    window->setAttr("caption", "标题", nullptr);
    window->setAttr("resizable", "true", nullptr);
    showWindow(300, 200, window);
    // The attribute is given as narrow text and the platform title is UTF-16, so this also covers
    // the conversion of characters beyond ASCII.
    EXPECT_EQ(platformWindow()->getTitle(), u"标题");
    EXPECT_TRUE(win->isResizable());
}

TEST_F(windowTest, destroyingTheMainWindowQuitsThoughOtherWindowsRemain)
{
    Window* mainWindow = showLoose(400, 300);
    showLoose(200, 100);
    showLoose(200, 100);
    // The first window shown becomes the main one.
    EXPECT_EQ(app->getMainWindowId(), mainWindow->getId());
    EXPECT_EQ(app->windowCount(), 3);
    mainWindow->close(true);
    EXPECT_TRUE(app->isQuitting());
    // Checked without a pump: the other windows are gone by the time close(true) returns. None of
    // the three pointers may be used from here on.
    EXPECT_EQ(app->windowCount(), 0);
}

} // namespace windowtest
