// Framework windows on the X server: a modal message box keeps clicks from
// its owner and answers its own buttons; the application's icon from app.xml
// reaches _NET_WM_ICON; a second window keeps its own pixels while the main
// window goes on painting; a size set from outside lays the window out again.
// Screenshots land in the build folder for a person to look at.

#include "x11appfixture.h"

#include <X11/Xatom.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "gk/bitmap.h"
#include "kelm/control/button.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/rescontext.h"
#include "kelm/view/layertree.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/window/application.h"
#include "kelm/window/messagebox.h"
#include "kelm/window/window.h"
#include "storedzip.h"

using kelm::Application;
using kelm::Button;
using kelm::PointInt;
using kelm::RectInt;
using kelm::ResContext;
using kelm::TMessageBox;
using kelm::View;

namespace {

// The tests run whole framework windows against the X server, using xdotool to click and resize,
// xprop to read properties, and XGetImage to see what is on the screen. The fixture installs the
// X11 port, makes the Application and a first window, and keeps a reference to each window it
// makes until TearDown. Nothing moves unless events are pumped, so each action is followed by
// pumpFor before its result is checked. Inside a modal box the box's own loop turns instead, and
// the work is posted to it with after().
TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

std::string sourceFile(const char* name)
{
    std::ifstream in(std::string(ZARN_TEST_SOURCE_DIR) + "/tests/kelm/" + name, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, so a wrong path shows up later, as a
    // missing picture.
    text << in.rdbuf();
    return text.str();
}

class x11WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display())
            << "no X display: these tests need $DISPLAY (./build.sh test starts Xvfb for them)";
        // The port is installed before the Application is made, and the context before newWindow,
        // which passes it on to the window. The style comes from the built-in resources, so a test
        // needs no resources of its own.
        kelm::PlatformPort::setInstance(port);
        app = new Application();
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
        window = newWindow();
    }
    void TearDown() override
    {
        // The reference taken in newWindow keeps the object alive while the events that follow the
        // close are handled. The application goes last because pumpFor still needs it.
        for (kelm::Window* made : windows) {
            made->close(true);
            pumpFor(50);
            made->release();
        }
        windows.clear();
        delete app;
        // The port is a single shared object that outlives the test, so an icon set by one test
        // would otherwise reach the windows of the next.
        port->setAppIcon({});
        kelm::PlatformPort::setInstance(nullptr);
    }
    kelm::Window* newWindow()
    {
        auto* made = new kelm::Window(nullptr, 0, context);
        made->addRef();
        windows.push_back(made);
        return made;
    }
    void show(kelm::Window* shown, int width, int height)
    {
        shown->setSize(width, height);
        shown->show();
        // The waits give the server time to map the window and the loop time to paint it.
        // Activation comes after that, with a wait of its own.
        pumpFor(300);
        shown->activedWindow();
        pumpFor(100);
    }
    PointInt onScreen(kelm::Window* on, int x, int y)
    {
        Display* display = port->display();
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        // The server is asked where the window is, so the result holds wherever the window was
        // placed.
        XTranslateCoordinates(display, static_cast<::Window>(on->getPlatformHandle()), DefaultRootWindow(display), x,
            y, &rootX, &rootY, &child);
        return PointInt { rootX, rootY };
    }
    PointInt centreOnScreen(View* view)
    {
        const RectInt rect = view->getRectInWindow();
        // The point is worked out in the view's own window, so this serves a button in the message
        // box as well as one in the main window. A 140 x 36 button at (0, 0) gives (70, 18).
        return onScreen(dynamic_cast<kelm::Window*>(view->getWindow()), rect.x + rect.width / 2,
            rect.y + rect.height / 2);
    }
    void pump() { x11test::pumpApplication(port, app); }
    void pumpFor(int ms) { x11test::pumpApplicationFor(port, app, ms); }
    // Runs an X client; `pumping` keeps this connection answering meanwhile
    // (not needed, and not wanted, from inside a nested loop's task).
    int client(const std::vector<std::string>& args, std::string* output = nullptr, bool pumping = true)
    {
        std::function<void()> pumper;
        if (pumping)
            pumper = [this]() { pump(); };
        return x11test::runClient(args, nullptr, output, pumper);
    }
    int clickAt(const PointInt& point, bool pumping = true)
    {
        return client({ "xdotool", "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1" },
            nullptr, pumping);
    }
    std::string property(kelm::Window* of, const char* name, bool pumping = true)
    {
        std::string out;
        client({ "xprop", "-id", std::to_string(of->getPlatformHandle()), name }, &out, pumping);
        return out;
    }
    // The screen over the window (with what lies on it) as the server shows
    // it, written as a PNG; the count of pixels that are pure black.
    int screenshot(kelm::Window* of, const std::string& name)
    {
        Display* display = port->display();
        XSync(display, False);
        RectInt rect = of->getRect();
        const PointInt origin = onScreen(of, 0, 0);
        // The root window is read, not the window itself, so windows lying on top are in the
        // picture. The rectangle must lie wholly on the screen, or XGetImage fails.
        XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y,
            static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        gk::Bitmap shot(rect.width, rect.height, gk::Bitmap::AlphaType::Opaque);
        int black = 0;
        if (shot.allocPixels()) {
            for (int y = 0; y < rect.height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes());
                for (int x = 0; x < rect.width; ++x) {
                    const uint32_t shown = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
                    row[x] = 0xFF000000 | shown;
                    // The windows photographed here are filled with colours other than black, so a
                    // black pixel stands for a spot that was not painted. A failed read returns
                    // -1, which does not pass for 0 either.
                    black += shown == 0 ? 1 : 0;
                }
            }
            shot.notifyPixelsChanged();
        }
        XDestroyImage(image);
        gk::writePng(shot, (std::string(ZARN_TEST_BINARY_DIR) + "/" + name).c_str());
        return black;
    }
    uint32_t pixelAt(kelm::Window* of, int x, int y)
    {
        Display* display = port->display();
        XSync(display, False);
        // Reads the window's own pixels. X leaves the content undefined where another window
        // covers it, so the point has to be one that is in view.
        XImage* image =
            XGetImage(display, static_cast<::Window>(of->getPlatformHandle()), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xDEADBEEF;
        const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // Runs `job` on the UI thread after `ms`, inside whatever loop turns then.
    void after(int ms, std::function<void()> job)
    {
        ttaskThread::getMainThread()->postTask(
            new tRunnerTask(new zarn::tNotifyFunction<void>([job]() { job(); })), ms, 0, 0);
    }

    kelm::PlatformPort_X11* port { nullptr };
    Application* app { nullptr };
    ResContext* context { nullptr };
    kelm::Window* window { nullptr };
    // Holds one reference for each window from newWindow, the first window included.
    std::vector<kelm::Window*> windows;
};

} // namespace

TEST_F(x11WindowsTest, AModalBoxKeepsClicksFromItsOwnerAndAnswersItsButtons)
{
    auto* button = new Button(context);
    button->setName("ownerButton");
    button->setText(wide("Owner"));
    button->setSize(140, 36);
    window->addChild(button);
    int clicks = 0;
    button->setOnClickListener([&clicks](View*, kelm::tClickNotifyParams*) { ++clicks; }, "test");
    show(window, 640, 480);
    // Shows that the click reaches the button without a box; otherwise the unchanged count later
    // would prove nothing.
    ASSERT_EQ(0, clickAt(centreOnScreen(button)));
    pumpFor(200);
    ASSERT_EQ(clicks, 1) << "the owner's button takes clicks before the box";

    auto* box = new TMessageBox();
    // Keeps the box alive after it has closed, until the release below.
    box->addRef();
    // Starts at -1, so a job that never ran is not mistaken for a count.
    int clicksDuringBox = -1;
    std::string transientFor;
    std::string state;
    bool guardFired = false;
    // Runs inside the box's loop, so the clients are started without pumping.
    after(500, [&]() {
        transientFor = property(box, "WM_TRANSIENT_FOR", false);
        state = property(box, "_NET_WM_STATE", false);
        clickAt(centreOnScreen(button), false);
        // The second step is posted, not called, because the click on the owner can only be
        // handled after this job has returned to the loop. 400 ms later the count is taken, and
        // then the box's button 1 is clicked.
        after(400, [&]() {
            clicksDuringBox = clicks;
            View* ok = box->getButton(1);
            if (ok)
                clickAt(centreOnScreen(ok), false);
        });
    });
    after(8000, [&]() {
        if (box->isModalRunning()) {
            guardFired = true;
            box->endModal(-1);
        }
    });
    // show() returns once the box has ended, so the jobs above have to be posted before it. The
    // answer is the number of the button clicked, 1.
    const int answer = box->show(wide("保存所有更改吗？"), TMessageBox::kButtonsOkCancel | TMessageBox::kModal,
        nullptr, wide("提示"));
    EXPECT_FALSE(guardFired) << "the box did not end by its button";
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(clicksDuringBox, 1) << "a click on the owner while the box runs does nothing";
    std::ostringstream owner;
    // xprop prints window ids in hexadecimal, so a handle of 4194305 is searched for as 400001.
    owner << std::hex << window->getPlatformHandle();
    EXPECT_NE(transientFor.find(owner.str()), std::string::npos) << transientFor;
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;
    box->release();
    pumpFor(300);

    ASSERT_EQ(0, clickAt(centreOnScreen(button)));
    pumpFor(200);
    EXPECT_EQ(clicks, 2) << "the owner takes clicks again once the box is gone";
}

TEST_F(x11WindowsTest, TheIconOfAppXmlIsEveryWindowsIcon)
{
    ziptest::storedZip zip;
    zip.add("app.xml", "<application appicon=\"@drawable/appicon\"/>");
    zip.add("drawable/appicon.png", sourceFile("resfixture/drawable/icon.png"));
    const std::vector<uint8_t> archive = zip.bytes();
    // The archive is loaded before the window is shown, so the icon is known by then.
    ASSERT_TRUE(app->initWithResourceData(archive.data(), static_cast<int>(archive.size())));
    show(window, 200, 120);
    const std::string icon = property(window, "_NET_WM_ICON");
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
    // The picture's pixels, not an empty square (Xlib hands 32-bit items
    // over as longs).
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units. 8192 is more than the 2 + 64 * 64 = 4098 needed, so
    // one call fetches the whole icon.
    ASSERT_EQ(Success,
        XGetWindowProperty(port->display(), static_cast<::Window>(window->getPlatformHandle()),
            XInternAtom(port->display(), "_NET_WM_ICON", False), 0, 8192, False, XA_CARDINAL, &type, &format, &count,
            &left, &data));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(count, 2u + 64u * 64u);
    const auto* words = reinterpret_cast<const unsigned long*>(data);
    int opaque = 0;
    // The first two items are the width and height, so the pixels start at 2. A long may have 64
    // bits with the upper half filled by the sign: 0xFFFFFFFFFF102030 has to be cut to 0xFF102030
    // before the shift leaves the alpha byte, 0xFF.
    for (unsigned long i = 2; i < count; ++i)
        opaque += ((words[i] & 0xFFFFFFFFu) >> 24) == 0xFF ? 1 : 0;
    XFree(data);
    EXPECT_GT(opaque, 64 * 64 / 2);

    // The application's resources are reached through a static call and stay loaded after the
    // test. An archive without app.xml takes their place, so later tests do not see this icon.
    ziptest::storedZip empty;
    empty.add("empty.txt", "");
    const std::vector<uint8_t> none = empty.bytes();
    kelm::Resources::appResources()->initWithData(none.data(), static_cast<int>(none.size()));
}

TEST_F(x11WindowsTest, ASecondWindowShowsItsOwnPixelsAndTheMainWindowGoesOnPainting)
{
    window->setBackgroundColor(0xFF2060C0);
    show(window, 400, 300);
    kelm::Window* second = newWindow();
    second->setBackgroundColor(0xFFE0A020);
    second->attachToOwner(window);
    second->setAlign(0x404);
    show(second, 160, 100);
    // Each window has to have a layer tree of its own; with a shared root, one could paint the
    // other's content.
    EXPECT_NE(window->getLayerTree().getRoot(), second->getLayerTree().getRoot());
    EXPECT_EQ(screenshot(window, "kelm_x11_twowindows.png"), 0) << "both windows show their pixels";
    // (80, 50) is the middle of the 160 x 100 window, while (10, 10) is near the main window's
    // corner, where the second window does not reach.
    EXPECT_EQ(pixelAt(second, 80, 50), 0xE0A020u);
    EXPECT_EQ(pixelAt(window, 10, 10), 0x2060C0u);

    window->setBackgroundColor(0xFF30A050);
    pumpFor(300);
    EXPECT_EQ(pixelAt(window, 10, 10), 0x30A050u) << "the main window repaints while the second is open";
    // The repaint of the main window must not spill into the second.
    EXPECT_EQ(pixelAt(second, 80, 50), 0xE0A020u);

    second->close(true);
    pumpFor(200);
    window->setBackgroundColor(0xFFC04040);
    pumpFor(300);
    EXPECT_EQ(pixelAt(window, 10, 10), 0xC04040u) << "the main window repaints after the second closed";
}

TEST_F(x11WindowsTest, ASizeSetFromOutsideLaysTheWindowOutAgain)
{
    window->setBackgroundColor(0xFF2060C0);
    auto* filler = new View(context);
    filler->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_MATCH_PARENT);
    filler->setBackgroundColor(0xFF40C080);
    window->addChild(filler);
    show(window, 300, 200);
    ASSERT_EQ(filler->getRect().width, 300);
    // The size is changed by another X client, so the framework learns of it only through the
    // event the server sends.
    ASSERT_EQ(0, client({ "xdotool", "windowsize", std::to_string(window->getPlatformHandle()), "520", "380" }));
    pumpFor(500);
    EXPECT_EQ(window->getRect().width, 520);
    EXPECT_EQ(window->getRect().height, 380);
    EXPECT_EQ(filler->getRect().width, 520);
    EXPECT_EQ(filler->getRect().height, 380);
    EXPECT_EQ(screenshot(window, "kelm_x11_resized.png"), 0) << "the new area is painted";
    // (510, 370) lies outside the old 300 x 200 area. The window's own colour there would mean
    // that the filler had not grown with it.
    EXPECT_EQ(pixelAt(window, 510, 370), 0x40C080u);
}
