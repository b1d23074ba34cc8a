// The program's rename dialog and settings window on the X server ($DISPLAY),
// driven through XTest (xdotool) in this process: each opens from the main
// window's menu or button, answers its keys (typing, Enter, Escape) and
// closes; a rename typed through the dialog renames the file on disk. The
// pictures of both windows in theme.default and theme.black are kept in the
// build folder as yarv_rename_*.png and yarv_settings_*.png.

// gtest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include "programwindowsfixture.h"

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "gk/bitmap.h"
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/control/popupmenu.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/window/application.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "support/testprocess.h"
#include "vexolib/resultfixtures.h"
#include "yarv.compare/appresources.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/tchangefilenamedlg.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tsettingswindow.h"
#include "yarv.compare/tyarvcompareapp.h"

namespace {

using kelm::PointInt;
using kelm::RectInt;
using kelm::View;

// Uses lstat, so a symbolic link counts as existing even when its target is gone; a failed lstat
// for whatever reason reads as absent.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class programWindowsOnX : public x11test::programWindowsTest {
protected:
    void SetUp() override
    {
        // An idle cache with fixed figures: nothing is searching, refreshing or rebuilding, and
        // the refresh, rebuild and clear actions do nothing, so opening or using the settings
        // window cannot touch a real cache.
        tsettingsWindow::tcachelibrary quiet;
        quiet.isSearching = [] { return false; };
        quiet.isRefreshing = [] { return false; };
        quiet.isRebuilding = [] { return false; };
        quiet.isBreakRequested = [] { return false; };
        quiet.requestBreak = [] {};
        quiet.refresh = [](int, int) {};
        quiet.rebuild = [](int, int, int, int) {};
        quiet.recordCount = [] { return int64_t(120); };
        quiet.filesSize = [] { return int64_t(3 * 1024 * 1024); };
        quiet.clear = [] {};
        tsettingsWindow::setCacheLibraryForTesting(&quiet);
        programWindowsTest::SetUp();
    }
    void TearDown() override
    {
        programWindowsTest::TearDown();
        tsettingsWindow::setCacheLibraryForTesting(nullptr);
    }

    // Each file holds its own relative path as its content, so a test can tell after a rename
    // which file it is looking at. The folder part is everything before the last slash; for
    // "Photos/Trip/a.jpg" that creates Photos/Trip, and mkdir -p accepts folders that are already
    // there.
    std::string make(const std::string& relative)
    {
        const std::string full = path(relative);
        testsupport::runProcess({ "mkdir", "-p", full.substr(0, full.rfind('/')) });
        testsupport::writeFile(full, relative);
        return full;
    }
    // The pair list shows one selected pair; its file menu opens from a right
    // click on the row.
    kelm::PopupMenu* openFileMenu()
    {
        resultfixtures::addPair(make("Photos/Trip/a.jpg"), make("Backup/b.jpg"), 990, true);
        if (auto* tabs = dynamic_cast<kelm::TabBar*>(main->boundView("titleTabbar")))
            tabs->setTabIndex(1);
        pumpFor(200);
        // The pair was added directly to the results, so the list has to be reloaded before it can
        // have a row for it.
        main->doReloadResultList(false, false, 3);
        pumpFor(300);
        auto* list = dynamic_cast<kelm::ListView*>(main->boundView("filelistview"));
        auto* menu = dynamic_cast<kelm::PopupMenu*>(main->findViewByName("filePopupMenu", true));
        if (!list || !menu)
            return nullptr;
        // The row's view appears only after some event handling. The outcome of this wait is not
        // tested here because the row is fetched and checked next.
        pumpUntil([&] { return list->getItemView(0) != nullptr; });
        View* row = list->getItemView(0);
        // EXPECT with an early return, because the fatal ASSERT macros can be used only in
        // functions that return void.
        EXPECT_NE(nullptr, row) << "the pair list shows the pair";
        if (!row)
            return nullptr;
        // Button "3" is the right mouse button in X.
        EXPECT_EQ(0, clickAt(centreOnScreen(row), true, "3"));
        // The menu object was found by name before the click, so its existence says nothing about
        // being open; a platform handle together with the shown state does.
        EXPECT_TRUE(pumpUntil([&] { return menu->getPlatformHandle() != 0 && menu->getVisibility() == kelm::VISIBILITY_SHOWN; }))
            << "the right click opens the file menu";
        pumpFor(200);
        return menu;
    }
};

// The new name is a folder name of the other file put before the file's own name, and the level
// says how far up to go. For Photos/Trip/a.jpg, level 1 gives Trip-b.jpg, level 2 Photos-b.jpg and
// level 3 files-b.jpg; the test passes through all three and confirms level 2.
TEST_F(programWindowsOnX, ARenameTypedThroughTheDialogRenamesTheFileOnDisk)
{
    kelm::PopupMenu* menu = openFileMenu();
    ASSERT_NE(nullptr, menu);
    std::string title;
    std::string firstPreview;
    std::string radioPreview;
    std::string listPreview;
    bool guardFired = false;
    // The steps are scheduled before the click that opens the dialog, since they must run while
    // the dialog is modal. Each step schedules the next, which leaves the dialog time to handle
    // the input: 800 + 400 + 500 + 500 + 300 + 300 = 2800 ms up to the Return key.
    after(800, [&]() {
        auto* dialog = newest<tchangefilenamedlg>();
        if (!dialog)
            return;
        title = dialog->getTitle().toUtf8().c_str();
        firstPreview = dialog->findViewByName("handledTextView", true)->getText().toUtf8().c_str();
        // The window manager gives a new window the focus; Xvfb has none.
        dialog->activedWindow();
        screenshot(dialog, "yarv_rename_default.png");
        clickAt(centreOnScreen(dialog->findViewByName("radiobuttonOldModifiedTime", true)), false);
        // The dialog pointer is captured by value because it is a local of the enclosing callback,
        // which has returned by the time this one runs. The strings belong to the test body and
        // can be taken by reference.
        after(400, [&, dialog]() {
            radioPreview = dialog->findViewByName("handledTextView", true)->getText().toUtf8().c_str();
            View* panel = dialog->findViewByName("copyOtherFolderAndSelfFilePanel", true);
            clickAt(centreOnScreen(panel->findViewByName("btnFolderLevelList", true)), false);
            // "3" from the level list shows its name at once.
            after(500, [&, dialog, panel]() {
                // The level list is a popup of its own; the handle check skips the click if it did
                // not open. Items count from 0, so index 2 is the entry "3".
                auto* levels = dynamic_cast<kelm::PopupMenu*>(dialog->findViewByName("dropdownListMonth", true));
                if (levels && levels->getPlatformHandle())
                    clickAt(itemOnScreen(levels, 2), false);
                after(500, [&, dialog, panel]() {
                    listPreview = dialog->findViewByName("handledTextView", true)->getText().toUtf8().c_str();
                    clickAt(centreOnScreen(panel->findViewByName("folderLevelEdit", true)), false);
                    after(300, [&]() {
                        // End puts the caret after the last character, so three BackSpaces empty a
                        // value of up to three characters before the new one is typed.
                        keys({ "key", "End", "BackSpace", "BackSpace", "BackSpace" }, false);
                        keys({ "type", "2" }, false);
                        after(300, [&]() { keys({ "key", "Return" }, false); });
                    });
                });
            });
        });
    });
    // Ends the modal dialog if the steps got stuck, so the test fails instead of hanging. 15 s is
    // far beyond the 2.8 s the steps take and still inside the 20 s wait below.
    after(15000, [&]() {
        if (auto* dialog = newest<tchangefilenamedlg>(); dialog && dialog->isModalRunning()) {
            guardFired = true;
            dialog->endModal(-1);
        }
    });
    ASSERT_EQ(0, clickAt(itemOnScreen(menu, menu->getItemIndex("itemChangeDupName")), true));
    // Fatal, since the content check below needs the renamed file.
    ASSERT_TRUE(pumpUntil([&] { return fileExists(path("Backup/Photos-b.jpg")); }, 20000))
        << "the file was not renamed";
    EXPECT_FALSE(guardFired);
    EXPECT_EQ("修改重复文件名", title);
    // Before the radio button is clicked the preview still shows the name of the pair's other
    // file.
    EXPECT_EQ("新文件名:a.jpg", firstPreview);
    EXPECT_EQ("新文件名:Trip-b.jpg", radioPreview);
    EXPECT_EQ("新文件名:files-b.jpg", listPreview);
    // The content is the old relative path, which proves that this is the same file under a new
    // name.
    EXPECT_EQ("Backup/b.jpg", testsupport::readFile(path("Backup/Photos-b.jpg")));
    EXPECT_FALSE(fileExists(path("Backup/b.jpg")));
    pumpFor(200);
    EXPECT_EQ(nullptr, newest<tchangefilenamedlg>()) << "the dialog closed";
}

TEST_F(programWindowsOnX, TheRenameDialogInADarkThemeClosesOnEscapeAndRenamesNothing)
{
    // The theme is set before the menu and the dialog open, so both come up in it.
    app->setThemeByName("@kelm:style/theme.black");
    pumpFor(200);
    kelm::PopupMenu* menu = openFileMenu();
    ASSERT_NE(nullptr, menu);
    bool opened = false;
    after(800, [&]() {
        auto* dialog = newest<tchangefilenamedlg>();
        if (!dialog)
            return;
        opened = true;
        dialog->activedWindow();
        screenshot(dialog, "yarv_rename_dark.png");
        keys({ "key", "Escape" }, false);
    });
    after(15000, [&]() {
        if (auto* dialog = newest<tchangefilenamedlg>(); dialog && dialog->isModalRunning())
            dialog->endModal(-1);
    });
    ASSERT_EQ(0, clickAt(itemOnScreen(menu, menu->getItemIndex("itemChangeSrcName")), true));
    // The opened flag is part of the condition because, before the dialog appears, there is no
    // window of either kind and the wait would end at once.
    EXPECT_TRUE(pumpUntil([&] { return opened && !newest<tchangefilenamedlg>() && !newest<tsettingsWindow>(); }, 20000));
    EXPECT_TRUE(fileExists(path("Photos/Trip/a.jpg")));
    EXPECT_TRUE(fileExists(path("Backup/b.jpg")));
}

// The value has to make the whole way: typed into the field, read back from it, and stored in the
// settings once Enter closes the window.
TEST_F(programWindowsOnX, TheSettingsButtonOpensTheWindowWhichTakesTypedValuesAndEnter)
{
    View* button = main->boundView("btnSettings");
    ASSERT_NE(nullptr, button);
    std::string title;
    std::string typed;
    bool guardFired = false;
    after(1500, [&]() {
        auto* settings = newest<tsettingsWindow>();
        if (!settings)
            return;
        title = settings->getTitle().toUtf8().c_str();
        settings->activedWindow();
        screenshot(settings, "yarv_settings_default.png");
        // The click gives the field the keyboard focus; without it the keys below would not reach
        // it.
        clickAt(centreOnScreen(settings->findViewByName("minSimEdit", true)), false);
        after(300, [&, settings]() {
            keys({ "key", "End", "BackSpace", "BackSpace", "BackSpace" }, false);
            keys({ "type", "90" }, false);
            after(300, [&, settings]() {
                // Read before Return is sent, because the window and its field go away after it.
                typed = settings->findViewByName("minSimEdit", true)->getText().toUtf8().c_str();
                keys({ "key", "Return" }, false);
            });
        });
    });
    after(15000, [&]() {
        if (auto* settings = newest<tsettingsWindow>(); settings && settings->isModalRunning()) {
            guardFired = true;
            settings->endModal(-1);
        }
    });
    ASSERT_EQ(0, clickAt(centreOnScreen(button), true));
    // Waits for both effects, the stored number and the closed window, as either may come first.
    EXPECT_TRUE(pumpUntil([&] { return tappsettings::instance()->minSim() == 90 && !newest<tsettingsWindow>(); }, 20000))
        << "the settings window stored the value and went";
    EXPECT_FALSE(guardFired);
    EXPECT_EQ("设置", title);
    EXPECT_EQ("90", typed);
}

TEST_F(programWindowsOnX, TheSettingsWindowInADarkThemeSwitchesThemeAndClosesOnEscape)
{
    app->setThemeByName("@kelm:style/theme.black");
    pumpFor(200);
    View* button = main->boundView("btnSettings");
    ASSERT_NE(nullptr, button);
    bool blackDown = false;
    after(1500, [&]() {
        auto* settings = newest<tsettingsWindow>();
        if (!settings)
            return;
        settings->activedWindow();
        // Read before the gray button is clicked, since that click moves the pressed state away
        // from the black one.
        blackDown = static_cast<kelm::PushButton*>(settings->findViewByName("btnBlackTheme", true))->isDown();
        screenshot(settings, "yarv_settings_dark.png");
        clickAt(centreOnScreen(settings->findViewByName("btnGrayTheme", true)), false);
        after(500, [&]() { keys({ "key", "Escape" }, false); });
    });
    after(15000, [&]() {
        if (auto* settings = newest<tsettingsWindow>(); settings && settings->isModalRunning())
            settings->endModal(-1);
    });
    ASSERT_EQ(0, clickAt(centreOnScreen(button), true));
    EXPECT_TRUE(pumpUntil([&] { return !newest<tchangefilenamedlg>() && !newest<tsettingsWindow>(); }, 20000));
    EXPECT_TRUE(blackDown);
    // The theme takes effect on the click itself, so Escape does not bring the black one back, and
    // the similarity setting stays at 85.
    EXPECT_EQ("@kelm:style/theme.darkgray", std::string(tappsettings::instance()->theme().c_str()));
    EXPECT_EQ(85, tappsettings::instance()->minSim());
}

} // namespace
