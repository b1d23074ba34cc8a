#pragma once
// The program's application object and main window in this process on the
// X server ($DISPLAY), pumped by hand, for the program's own windows driven
// through XTest (xdotool): clicks at a view's centre, keys, jobs run inside
// whatever loop turns (a modal window's included), and screenshots of a
// window written as PNGs into the build folder.

// gtest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include "x11appfixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "gk/bitmap.h"
#include "kelm/control/popupmenu.h"
#include "kelm/resource/resources.h"
#include "kelm/window/application.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"
#include "support/testprocess.h"
#include "vexolib/resultfixtures.h"
#include "yarv.compare/appresources.h"
#include "yarv.compare/tmainwindow.h"
#include "yarv.compare/tyarvcompareapp.h"

namespace x11test {

class programWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display()) << "no X display: these tests need $DISPLAY";
        kelm::PlatformPort::setInstance(port);
        resultfixtures::resetResults();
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
        resultfixtures::resetResults();
    }

    void pump() { pumpApplication(port, app); }
    void pumpFor(int ms) { pumpApplicationFor(port, app, ms); }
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
        return runClient(args, nullptr, nullptr, pumper);
    }
    kelm::PointInt onScreen(kelm::Window* on, int x, int y)
    {
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(port->display(), static_cast<::Window>(on->getPlatformHandle()),
            DefaultRootWindow(port->display()), x, y, &rootX, &rootY, &child);
        return kelm::PointInt { rootX, rootY };
    }
    kelm::PointInt centreOnScreen(kelm::View* view)
    {
        const kelm::RectInt rect = view->getRectInWindow();
        return onScreen(dynamic_cast<kelm::Window*>(view->getWindow()), rect.x + rect.width / 2,
            rect.y + rect.height / 2);
    }
    int clickAt(const kelm::PointInt& at, bool pumping, const char* button = "1")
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
    // The screen over the window (clipped to the screen), written as a PNG
    // in the build folder.
    void screenshot(kelm::Window* of, const std::string& name)
    {
        Display* display = port->display();
        XSync(display, False);
        const kelm::RectInt rect = of->getRect();
        const kelm::PointInt origin = onScreen(of, 0, 0);
        const int width = std::min(rect.width, DisplayWidth(display, DefaultScreen(display)) - origin.x);
        const int height = std::min(rect.height, DisplayHeight(display, DefaultScreen(display)) - origin.y);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y,
            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        gk::Bitmap shot(width, height, gk::Bitmap::AlphaType::Opaque);
        ASSERT_TRUE(shot.allocPixels());
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes());
            for (int x = 0; x < width; ++x)
                row[x] = 0xFF000000 | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        shot.notifyPixelsChanged();
        XDestroyImage(image);
        EXPECT_TRUE(gk::writePng(shot, (std::string(ZARN_TEST_BINARY_DIR) + "/" + name).c_str()));
    }
    // The application's newest window of class T.
    template <typename T>
    T* newest()
    {
        for (int i = app->windowCount() - 1; i >= 0; --i)
            if (T* found = dynamic_cast<T*>(app->windowAt(i)))
                return found;
        return nullptr;
    }
    kelm::PointInt itemOnScreen(kelm::PopupMenu* menu, int index)
    {
        kelm::View* row = menu->getListView()->getItemView(index);
        const kelm::PointInt inMenu
            = kelm::View::mapPointToAncestor(row, menu, row->getRect().width / 2, row->getRect().height / 2);
        return onScreen(menu, inMenu.x, inMenu.y);
    }
    std::string path(const std::string& relative) { return folder.path() + "/files/" + relative; }

    testsupport::tempFolder folder;
    testsupport::scopedEnv config { "XDG_CONFIG_HOME", (folder.path() + "/config").c_str() };
    testsupport::scopedEnv data { "XDG_DATA_HOME", (folder.path() + "/data").c_str() };
    kelm::PlatformPort_X11* port { nullptr };
    tyarvcompareApp* app { nullptr };
    tmainwindow* main { nullptr };
};

} // namespace x11test
