// The program's rename dialog and settings window on the X server ($DISPLAY),
// driven through XTest (xdotool) in this process: each opens from the main
// window's menu or button, answers its keys (typing, Enter, Escape) and
// closes; a rename typed through the dialog renames the file on disk. The
// pictures of both windows in theme.default and theme.black are kept in the
// build folder as yarv_rename_*.png and yarv_settings_*.png.

// gtest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include "x11appfixture.h"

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

bool fileExists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class programWindowsOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display()) << "no X display: these tests need $DISPLAY";
        kelm::PlatformPort::setInstance(port);
        resultfixtures::resetResults();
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
        app = new tyarvcompareApp("@kelm:style/theme.default");
        ASSERT_TRUE(kelm::Resources::appResources()->initWithData(yarv_app_res, static_cast<int>(yarv_app_res_size)));
        app->prepareResContext();
        main = new tmainwindow();
        main->addRef();
        main->setDataFolder(TWideString().fromUtf8((folder.path() + "/data/").c_str()));
        main->load("mainwindow", app->getResContext());
        main->show();
        pumpFor(300);
        main->activedWindow();
        pumpFor(100);
    }
    void TearDown() override
    {
        if (main) {
            main->close(true);
            pumpFor(100);
            main->release();
        }
        delete app;
        kelm::PlatformPort::setInstance(nullptr);
        tsettingsWindow::setCacheLibraryForTesting(nullptr);
        resultfixtures::resetResults();
    }

    void pump() { x11test::pumpApplication(port, app); }
    void pumpFor(int ms) { x11test::pumpApplicationFor(port, app, ms); }
    template <typename F>
    bool pumpUntil(F condition, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pumpFor(20);
            if (condition())
                return true;
        }
        return false;
    }
    // An X client; `pumping` keeps this connection answering meanwhile (not
    // wanted from inside a nested loop's task).
    int client(const std::vector<std::string>& args, bool pumping)
    {
        std::function<void()> pumper;
        if (pumping)
            pumper = [this]() { pump(); };
        return x11test::runClient(args, nullptr, nullptr, pumper);
    }
    PointInt onScreen(kelm::Window* on, int x, int y)
    {
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(port->display(), static_cast<::Window>(on->getPlatformHandle()),
            DefaultRootWindow(port->display()), x, y, &rootX, &rootY, &child);
        return PointInt { rootX, rootY };
    }
    PointInt centreOnScreen(View* view)
    {
        const RectInt rect = view->getRectInWindow();
        return onScreen(dynamic_cast<kelm::Window*>(view->getWindow()), rect.x + rect.width / 2,
            rect.y + rect.height / 2);
    }
    int clickAt(const PointInt& at, bool pumping, const char* button = "1")
    {
        return client({ "xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", button },
            pumping);
    }
    int keys(const std::vector<std::string>& args, bool pumping)
    {
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        return client(all, pumping);
    }
    // Runs `job` on the UI thread after `ms`, inside whatever loop turns then.
    void after(int ms, std::function<void()> job)
    {
        ttaskThread::getMainThread()->postTask(
            new tRunnerTask(new zarn::tNotifyFunction<void>([job]() { job(); })), ms, 0, 0);
    }
    // The screen over the window, written as a PNG in the build folder.
    void screenshot(kelm::Window* of, const std::string& name)
    {
        Display* display = port->display();
        XSync(display, False);
        const RectInt rect = of->getRect();
        const PointInt origin = onScreen(of, 0, 0);
        XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y,
            static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        gk::Bitmap shot(rect.width, rect.height, gk::Bitmap::AlphaType::Opaque);
        ASSERT_TRUE(shot.allocPixels());
        for (int y = 0; y < rect.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes());
            for (int x = 0; x < rect.width; ++x)
                row[x] = 0xFF000000 | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        shot.notifyPixelsChanged();
        XDestroyImage(image);
        EXPECT_TRUE(gk::writePng(shot, (std::string(ZARN_TEST_BINARY_DIR) + "/" + name).c_str()));
    }
    // The newest window of the application when it is of class T.
    template <typename T>
    T* newest()
    {
        for (int i = app->windowCount() - 1; i >= 0; --i)
            if (T* found = dynamic_cast<T*>(app->windowAt(i)))
                return found;
        return nullptr;
    }
    std::string path(const std::string& relative) { return folder.path() + "/files/" + relative; }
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
        main->doReloadResultList(false, false, 3);
        pumpFor(300);
        auto* list = dynamic_cast<kelm::ListView*>(main->boundView("filelistview"));
        auto* menu = dynamic_cast<kelm::PopupMenu*>(main->findViewByName("filePopupMenu", true));
        if (!list || !menu)
            return nullptr;
        pumpUntil([&] { return list->getItemView(0) != nullptr; });
        View* row = list->getItemView(0);
        EXPECT_NE(nullptr, row) << "the pair list shows the pair";
        if (!row)
            return nullptr;
        EXPECT_EQ(0, clickAt(centreOnScreen(row), true, "3"));
        EXPECT_TRUE(pumpUntil([&] { return menu->getPlatformHandle() != 0 && menu->getVisibility() == kelm::VISIBILITY_SHOWN; }))
            << "the right click opens the file menu";
        pumpFor(200);
        return menu;
    }
    PointInt itemOnScreen(kelm::PopupMenu* menu, int index)
    {
        View* row = menu->getListView()->getItemView(index);
        const PointInt inMenu = View::mapPointToAncestor(row, menu, row->getRect().width / 2, row->getRect().height / 2);
        return onScreen(menu, inMenu.x, inMenu.y);
    }

    testsupport::tempFolder folder;
    testsupport::scopedEnv config { "XDG_CONFIG_HOME", (folder.path() + "/config").c_str() };
    testsupport::scopedEnv data { "XDG_DATA_HOME", (folder.path() + "/data").c_str() };
    kelm::PlatformPort_X11* port { nullptr };
    tyarvcompareApp* app { nullptr };
    tmainwindow* main { nullptr };
};

TEST_F(programWindowsOnX, ARenameTypedThroughTheDialogRenamesTheFileOnDisk)
{
    kelm::PopupMenu* menu = openFileMenu();
    ASSERT_NE(nullptr, menu);
    std::string title;
    std::string firstPreview;
    std::string radioPreview;
    std::string listPreview;
    bool guardFired = false;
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
        after(400, [&, dialog]() {
            radioPreview = dialog->findViewByName("handledTextView", true)->getText().toUtf8().c_str();
            View* panel = dialog->findViewByName("copyOtherFolderAndSelfFilePanel", true);
            clickAt(centreOnScreen(panel->findViewByName("btnFolderLevelList", true)), false);
            // "3" from the level list shows its name at once.
            after(500, [&, dialog, panel]() {
                auto* levels = dynamic_cast<kelm::PopupMenu*>(dialog->findViewByName("dropdownListMonth", true));
                if (levels && levels->getPlatformHandle())
                    clickAt(itemOnScreen(levels, 2), false);
                after(500, [&, dialog, panel]() {
                    listPreview = dialog->findViewByName("handledTextView", true)->getText().toUtf8().c_str();
                    clickAt(centreOnScreen(panel->findViewByName("folderLevelEdit", true)), false);
                    after(300, [&]() {
                        keys({ "key", "End", "BackSpace", "BackSpace", "BackSpace" }, false);
                        keys({ "type", "2" }, false);
                        after(300, [&]() { keys({ "key", "Return" }, false); });
                    });
                });
            });
        });
    });
    after(15000, [&]() {
        if (auto* dialog = newest<tchangefilenamedlg>(); dialog && dialog->isModalRunning()) {
            guardFired = true;
            dialog->endModal(-1);
        }
    });
    ASSERT_EQ(0, clickAt(itemOnScreen(menu, menu->getItemIndex("itemChangeDupName")), true));
    ASSERT_TRUE(pumpUntil([&] { return fileExists(path("Backup/Photos-b.jpg")); }, 20000))
        << "the file was not renamed";
    EXPECT_FALSE(guardFired);
    EXPECT_EQ("修改重复文件名", title);
    EXPECT_EQ("新文件名:a.jpg", firstPreview);
    EXPECT_EQ("新文件名:Trip-b.jpg", radioPreview);
    EXPECT_EQ("新文件名:files-b.jpg", listPreview);
    EXPECT_EQ("Backup/b.jpg", testsupport::readFile(path("Backup/Photos-b.jpg")));
    EXPECT_FALSE(fileExists(path("Backup/b.jpg")));
    pumpFor(200);
    EXPECT_EQ(nullptr, newest<tchangefilenamedlg>()) << "the dialog closed";
}

TEST_F(programWindowsOnX, TheRenameDialogInADarkThemeClosesOnEscapeAndRenamesNothing)
{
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
    EXPECT_TRUE(pumpUntil([&] { return opened && !newest<tchangefilenamedlg>() && !newest<tsettingsWindow>(); }, 20000));
    EXPECT_TRUE(fileExists(path("Photos/Trip/a.jpg")));
    EXPECT_TRUE(fileExists(path("Backup/b.jpg")));
}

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
        clickAt(centreOnScreen(settings->findViewByName("minSimEdit", true)), false);
        after(300, [&, settings]() {
            keys({ "key", "End", "BackSpace", "BackSpace", "BackSpace" }, false);
            keys({ "type", "90" }, false);
            after(300, [&, settings]() {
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
    EXPECT_EQ("@kelm:style/theme.darkgray", std::string(tappsettings::instance()->theme().c_str()));
    EXPECT_EQ(85, tappsettings::instance()->minSim());
}

} // namespace
