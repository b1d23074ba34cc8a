// The picture organiser and the two selection assistants on the X server
// ($DISPLAY), in this process, driven through XTest (xdotool): each opens
// from the main window's menu or button, answers its keys and closes. The
// pictures of the organiser at two zooms and of both assistants, in
// theme.default and theme.black, are kept in the build folder as
// yarv_organiser_*.png and yarv_selassist_*.png.

// gtest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include "programwindowsfixture.h"

#include <opencv2/imgcodecs.hpp>

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "vexolib/cachefixtures.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/timageexplorerwindow.h"
#include "yarv.compare/tselassistwindow.h"
#include "yarv.compare/tselgroupassistwindow.h"

namespace {

using kelm::View;

// The base fixture supplies the main window and the screen clicks. The helpers here build pictures
// or ready-made pairs, open a window as a user would and wait for it to settle.
class organiserOnX : public x11test::programWindowsTest {
protected:
    void SetUp() override
    {
        // The assistants' options are static and outlive their windows, so they are reset before
        // and after each test to keep one test's choices out of the next.
        tselassistwindow::resetOptions();
        tselgroupAssistWindow::resetOptions();
        programWindowsTest::SetUp();
    }
    void TearDown() override
    {
        // The answerer may hold references to locals of the test body, which are gone by now, so
        // it is removed before the loop is pumped again.
        setMessageBoxAnswerer(nullptr);
        // Gives a running search up to 600 * 10 ms = 6 s to end while the UI loop keeps turning,
        // before the base fixture is torn down.
        for (int i = 0; i < 600 && findimages_thread::isWorking(); ++i)
            pumpFor(10);
        programWindowsTest::TearDown();
        tselassistwindow::resetOptions();
        tselgroupAssistWindow::resetOptions();
    }

    // A folder of made-up scenes, two of them alike, and a short video.
    std::string makePictures()
    {
        // Nine scenes, one smaller copy of scene 1 and one clip make the 11 items the grid is
        // expected to show.
        const std::string pictures = path("pictures");
        testsupport::runProcess({ "mkdir", "-p", pictures });
        for (unsigned seed = 1; seed <= 9; ++seed)
            cv::imwrite(pictures + "/scene" + std::to_string(seed) + ".jpg", cachefixtures::makeScene(seed, 640, 480));
        cv::imwrite(pictures + "/scene1 small.jpg", cachefixtures::makeScene(1, 320, 240));
        testsupport::runProcess({ "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc2=size=320x240:rate=10", "-t", "1", "-pix_fmt", "yuv420p", pictures + "/clip.mp4" });
        // The folder is handed to the main window with a trailing slash.
        return pictures + "/";
    }

    // Opens the organiser from the title bar's menu, as a user does.
    timageExplorerWindow* openOrganiserFromMenu()
    {
        View* button = main->boundView("btnMenu");
        auto* menu = dynamic_cast<kelm::PopupMenu*>(main->findViewByName("settingsMenu", true));
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and null is returned for the test to assert on.
        EXPECT_TRUE(button && menu);
        if (!button || !menu)
            return nullptr;
        EXPECT_EQ(0, clickAt(centreOnScreen(button), true));
        // The item's screen position is worked out from the menu's own window, so the menu must
        // have a platform window and be shown before the second click is aimed.
        EXPECT_TRUE(pumpUntil([&] { return menu->getPlatformHandle() != 0 && menu->getVisibility() == kelm::VISIBILITY_SHOWN; }))
            << "the menu button opens the menu";
        pumpFor(200);
        EXPECT_EQ(0, clickAt(itemOnScreen(menu, menu->getItemIndex("itemImageExplorer")), true));
        timageExplorerWindow* organiser = nullptr;
        EXPECT_TRUE(pumpUntil([&] { return (organiser = newest<timageExplorerWindow>()) != nullptr; }))
            << "图片整理 opens the organiser";
        return organiser;
    }

    // The organiser with its search at its end and its thumbnails made.
    void settle(timageExplorerWindow* organiser)
    {
        // Both are checked: the window's own flag and the search thread, which is shared by the
        // whole process.
        EXPECT_TRUE(pumpUntil([&] { return !organiser->isSearching() && !findimages_thread::isWorking(); }, 60000));
        organiser->activedWindow();
        // No signal is awaited for the thumbnails, so a fixed time lets them arrive before a
        // screenshot.
        pumpFor(1500);
    }

    // The zoom buttons stand past the right edge of a 1280-pixel screen: the
    // click reaches the window's dispatcher as the button's would.
    void zoom(timageExplorerWindow* organiser, const char* button, int edge)
    {
        organiser->onBtnClick(organiser->findViewByName(button, true), button, kelm::PointInt(), 0, 0);
        // The new item size is the sign that the zoom took effect; the pause after it is for
        // thumbnails at that size.
        EXPECT_TRUE(pumpUntil([&] { return organiser->itemSize() == edge; })) << button;
        pumpFor(1500);
    }

    // The pair list with pairs, its first row current, on its page.
    void showPairs()
    {
        // Only paths are made up here; no picture files are written for them.
        auto at = [&](const char* relative) { return resultfixtures::tside { path(relative) }; };
        // The falling scores fix the order of the rows and so the order of the digits from
        // marks(). The first pair's duplicate lies in e/b/, the folder the pair assistant is later
        // expected to show.
        resultfixtures::addPair(at("d/a/x.jpg"), at("e/b/y.jpg"), 990);
        resultfixtures::addPair(at("e/b/one.jpg"), at("e/b/two.jpg"), 980);
        resultfixtures::addPair(at("d/a/same.jpg"), at("e/c/same.jpg"), 900);
        showTab(1);
        main->doReloadResultList(false, false, 3);
        // Making the first row current also marks its pair, so marks() reads "100" before an
        // assistant changes anything.
        if (auto* list = dynamic_cast<kelm::ListView*>(main->boundView("filelistview")))
            list->setSelectIndex(0);
        main->updateSelectionStatus();
        pumpFor(300);
    }
    void showTab(int index)
    {
        if (auto* tabs = dynamic_cast<kelm::TabBar*>(main->boundView("titleTabbar")))
            tabs->setTabIndex(index);
        pumpFor(200);
    }
    // One digit per pair in list order, 1 for a checked pair: "100" means that only the first of
    // three is marked.
    std::string marks()
    {
        std::string marks;
        // The result list is shared with the search thread, so the lock is held for the whole
        // walk.
        tautolock guard(findimages_thread::result_lock());
        for (tvexopair* pair : *findimages_thread::result_getPairList(0))
            marks += pair->checked ? '1' : '0';
        return marks;
    }
    // Clicks "选择助手"; `inside` runs in the assistant's modal loop.
    void openAssistant(std::function<void()> inside)
    {
        View* button = main->boundView("btnSelectorAssist");
        ASSERT_NE(nullptr, button);
        ASSERT_EQ(kelm::VISIBILITY_SHOWN, button->getVisibility()) << "选择助手 shows with results";
        // Both timers are set before the click, because the assistant's modal loop runs as a
        // result of it and they have to fire inside that loop. The delay gives the window time to
        // open and paint.
        after(1200, inside);
        // A watchdog: if the assistant is still modal after 15 s it is ended with -1, so a missed
        // click fails the test instead of hanging it. With no assistant open it does nothing.
        after(15000, [this]() {
            kelm::Window* open = newest<tselassistwindow>();
            if (!open)
                open = newest<tselgroupAssistWindow>();
            if (open && open->isModalRunning()) {
                guardFired = true;
                open->endModal(-1);
            }
        });
        ASSERT_EQ(0, clickAt(centreOnScreen(button), true));
        // Closed: no assistant keeps a platform window.
        EXPECT_TRUE(pumpUntil([&] {
            // A closed assistant may still be listed by the app, so the test is whether it has a
            // platform window and not whether the object exists.
            for (int i = 0; i < app->windowCount(); ++i) {
                kelm::Window* open = app->windowAt(i);
                if ((dynamic_cast<tselassistwindow*>(open) || dynamic_cast<tselgroupAssistWindow*>(open))
                    && open->getPlatformHandle() != 0)
                    return false;
            }
            return true;
        }, 20000)) << "the assistant closed";
        EXPECT_FALSE(guardFired);
    }

    // Set by the watchdog and never cleared, so openAssistant can tell a forced end from a normal
    // close.
    bool guardFired { false };
};

TEST_F(organiserOnX, TheOrganiserOpensFromTheMenuZoomsAnswersDeleteAndCloses)
{
    // The folder is added before the organiser opens, since the organiser's search is expected to
    // find these files without further input.
    main->addFolder(TAnsiString(makePictures().c_str()));
    timageExplorerWindow* organiser = openOrganiserFromMenu();
    ASSERT_NE(nullptr, organiser);
    EXPECT_EQ("图片整理工具", std::string(organiser->getTitle().toUtf8().c_str()));
    settle(organiser);
    kelm::ListView* grid = organiser->listView();
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(11, grid->getItemsCount()) << "every picture and the video";
    zoom(organiser, "btnZoomIn", 120);
    screenshot(organiser, "yarv_organiser_default_120.png");
    zoom(organiser, "btnZoomIn4", 360);
    screenshot(organiser, "yarv_organiser_default_360.png");

    // Delete asks for the marked file (the current one); the answer keeps it.
    std::vector<std::u16string> asked;
    // Stands in for the user at the message box. It records the question and answers 0, after
    // which the grid must still hold all 11 items.
    setMessageBoxAnswerer([&](const tmessageboxrequest& request) {
        asked.push_back(request.text ? request.text : u"");
        return 0;
    });
    ASSERT_EQ(0, keys({ "key", "Delete" }, true));
    EXPECT_TRUE(pumpUntil([&] { return !asked.empty(); })) << "the Delete key asks";
    // Comparing the whole list also proves that the question was asked exactly once.
    EXPECT_EQ(std::vector<std::u16string> { u"将删除 1 个文件" }, asked);
    EXPECT_EQ(11, grid->getItemsCount());

    organiser->close();
    EXPECT_TRUE(pumpUntil([&] { return newest<timageExplorerWindow>() == nullptr; })) << "the window closes";
    EXPECT_FALSE(findimages_thread::isWorking());
}

TEST_F(organiserOnX, TheOrganiserInADarkTheme)
{
    // The theme is switched before the organiser is opened, so the window is built with it.
    app->setThemeByName("@kelm:style/theme.black");
    pumpFor(200);
    main->addFolder(TAnsiString(makePictures().c_str()));
    timageExplorerWindow* organiser = openOrganiserFromMenu();
    ASSERT_NE(nullptr, organiser);
    settle(organiser);
    screenshot(organiser, "yarv_organiser_dark_56.png");
    zoom(organiser, "btnZoomIn2", 220);
    screenshot(organiser, "yarv_organiser_dark_220.png");
    organiser->close();
    EXPECT_TRUE(pumpUntil([&] { return newest<timageExplorerWindow>() == nullptr; }));
}

TEST_F(organiserOnX, ThePairAssistantOpensTogglesAndApplies)
{
    showPairs();
    // Filled inside the modal loop and checked after it, when the assistant's views can no longer
    // be read.
    std::string title;
    std::string folderShown;
    std::string caption;
    openAssistant([&]() {
        auto* assistant = newest<tselassistwindow>();
        if (!assistant)
            return;
        assistant->activedWindow();
        title = assistant->getTitle().toUtf8().c_str();
        folderShown = assistant->findViewByName("editFolderName", true)->getText().toUtf8().c_str();
        screenshot(assistant, "yarv_selassist_default.png");
        clickAt(centreOnScreen(assistant->findViewByName("selFolderText", true)), false);
        // The caption is read in a later timer so that the click has been handled by then. The
        // assistant pointer is captured by value because the outer callback has returned when this
        // runs; the strings are still alive, as openAssistant waits for the close.
        after(400, [&, assistant]() {
            caption = assistant->findViewByName("selFolderText", true)->getText().toUtf8().c_str();
            clickAt(centreOnScreen(assistant->findViewByName("btnOk", true)), false);
        });
    });
    EXPECT_EQ("选择助手", title);
    // The folder comes from the duplicate of the current pair, e/b/y.jpg.
    EXPECT_EQ(path("e/b/"), folderShown);
    // The click switched the folder rule to the original side. Of the three originals only
    // e/b/one.jpg lies in e/b/, and its score of 980 is below the 1000 of an exact match, so
    // applying the rule marks nothing and also clears the mark of the first pair.
    EXPECT_EQ("原文件夹", caption);
    // The original side under e/b/ at 100 %: none of the pairs.
    EXPECT_EQ("000", marks());
    // Read after the window has closed: pressing OK keeps the choice in the static options.
    EXPECT_TRUE(tselassistwindow::options().useSrcFolder);
}

TEST_F(organiserOnX, TheGroupAssistantOpensOnTheGroupPageAndCancelCloses)
{
    showPairs();
    // showPairs leaves the pair page showing, so the group page is chosen and its list loaded
    // before the assistant button is used.
    showTab(2);
    main->doReloadResultList(false, false, 3);
    main->updateSelectionStatus();
    pumpFor(300);
    bool radioDown = false;
    openAssistant([&]() {
        auto* assistant = newest<tselgroupAssistWindow>();
        if (!assistant)
            return;
        assistant->activedWindow();
        // Read while the window is open: the automatic choice should be selected with freshly
        // reset options.
        radioDown = static_cast<kelm::PushButton*>(assistant->findViewByName("radiobuttonAuto", true))->isDown();
        screenshot(assistant, "yarv_selgroupassist_default.png");
        clickAt(centreOnScreen(assistant->findViewByName("btnCancel", true)), false);
    });
    EXPECT_TRUE(radioDown);
    EXPECT_EQ("100", marks()) << "取消 applies nothing: the current pair stays the only mark";
}

TEST_F(organiserOnX, BothAssistantsInADarkTheme)
{
    app->setThemeByName("@kelm:style/theme.black");
    pumpFor(200);
    showPairs();
    // If no assistant is found nothing presses the cancel button, and openAssistant reports the
    // failure.
    openAssistant([&]() {
        if (auto* assistant = newest<tselassistwindow>()) {
            assistant->activedWindow();
            screenshot(assistant, "yarv_selassist_dark.png");
            clickAt(centreOnScreen(assistant->findViewByName("btnCancel", true)), false);
        }
    });
    // The pairs added by showPairs are still there, so changing the page and updating the
    // selection state is enough to get the group assistant.
    showTab(2);
    main->updateSelectionStatus();
    pumpFor(200);
    openAssistant([&]() {
        if (auto* assistant = newest<tselgroupAssistWindow>()) {
            assistant->activedWindow();
            screenshot(assistant, "yarv_selgroupassist_dark.png");
            clickAt(centreOnScreen(assistant->findViewByName("btnCancel", true)), false);
        }
    });
}

} // namespace
