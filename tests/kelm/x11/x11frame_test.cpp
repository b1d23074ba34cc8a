// Frameless framework windows on a real X server: moving by the title strip
// and resizing by the edge band (the port's own pointer grab, as Xvfb runs
// no window manager), keys with detectable auto-repeat, closing, windows
// destroyed by other clients, state changes, rounded corners and a
// transparent window's pixels kept as screenshots in the build folder.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <thread>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/twinshadow.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/window/application.h"
#include "zarn_common/datetime/tdatetime.h"
#include "kelm/window/window.h"
#include "support/logcapture.h"
#include "x11/x11fixture.h"

using namespace kelm;
using porttest::recordingWindowClient;

namespace {

// Runs one xdotool command line through runClient and answers its exit status, or -1 when it could
// not start. The pump is called on each turn of the wait, so the port can react to the pointer and
// keys while xdotool is still sending them. The closing XSync waits until the server has handled
// this connection's requests, but leaves the events queued for a later pump.
int xdotool(Display* display, const std::vector<std::string>& args, const std::function<void()>& pump = nullptr)
{
    std::vector<std::string> all { "xdotool" };
    all.insert(all.end(), args.begin(), args.end());
    int status = x11test::runClient(all, nullptr, nullptr, pump);
    XSync(display, False);
    return status;
}

// Where the server has the window's top-left, and its size.
RectInt serverRect(Display* display, PlatformHandle window)
{
    // The x and y in the attributes are relative to the parent window, so just the width and
    // height are taken from here.
    XWindowAttributes attributes {};
    // When the server cannot describe the window the answer is a default RectInt, which makes the
    // comparison with an expected rectangle fail.
    if (!XGetWindowAttributes(display, static_cast<::Window>(window), &attributes))
        return RectInt();
    int x = 0;
    int y = 0;
    ::Window child = 0;
    // Translating the window's own origin (0, 0) to the root gives its place on the screen,
    // whether or not a window manager has put it inside a frame.
    XTranslateCoordinates(display, static_cast<::Window>(window), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return RectInt { x, y, attributes.width, attributes.height };
}

// A PNG of part of a drawable (the root, or a window with its alpha).
bool writeScreenshot(Display* display, unsigned long drawable, const RectInt& part, bool withAlpha, const char* path)
{
    XSync(display, False);
    // The part must lie inside the drawable, and a window must be viewable, or the server refuses
    // the request.
    XImage* image = XGetImage(display, drawable, part.x, part.y, static_cast<unsigned>(part.width),
                              static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // With alpha the top byte of each pixel is kept and taken as premultiplied. Without it the top
    // byte is forced to 0xFF, so a root pixel of 0x00F0F0F0 is stored as 0xFFF0F0F0 and the PNG
    // comes out opaque.
    gk::Bitmap shot(part.width, part.height, withAlpha ? gk::Bitmap::AlphaType::Premul : gk::Bitmap::AlphaType::Opaque);
    bool ok = shot.allocPixels();
    // A failed allocation skips the copy, but the XImage is still freed below and the function
    // answers false.
    for (int y = 0; ok && y < part.height; ++y) {
        // Rows are found by rowBytes and not by width * 4, as a bitmap may pad its rows.
        auto* row = reinterpret_cast<uint32_t*>(shot.getPixels() + y * shot.rowBytes());
        for (int x = 0; x < part.width; ++x) {
            const auto pixel = static_cast<uint32_t>(XGetPixel(image, x, y));
            row[x] = withAlpha ? pixel : 0xFF000000 | pixel;
        }
    }
    XDestroyImage(image);
    shot.notifyPixelsChanged();
    return ok && gk::writePng(shot, path);
}

// ---- A framework window with a content view that fills it.

class x11FrameTest : public ::testing::Test {
protected:
    // This fixture builds a whole Application on the port and takes the event loop from it, where
    // x11PortTest sets up the task thread and the loop by hand.
    void SetUp() override
    {
        port = PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display()) << "no X display: these tests need $DISPLAY";
        display = port->display();
        PlatformPort::setInstance(port);
        app = new Application();
    }
    // The window goes first, then pump() handles what closing it left behind. That pump runs
    // through the application's own loop, so it has to come before the application is deleted.
    void TearDown() override
    {
        if (win) {
            win->close(true);
            win->release();
            win = nullptr;
        }
        pump();
        delete app;
        app = nullptr;
        XSync(display, False);
    }
    // Makes the one window of a test, with a content view that follows its size. Call it once per
    // test: TearDown closes and releases just the window that win points to at the end.
    kelm::Window* showWindow(const RectInt& rect, bool resizable)
    {
        win = new kelm::Window();
        // This reference belongs to the fixture. It keeps win readable after the window is closed
        // or destroyed from outside, and TearDown gives it back.
        win->addRef();
        content = new View();
        content->setSizeMode(1, 1);
        win->addChild(content);
        win->setResizable(resizable);
        win->setRect(rect);
        win->show();
        // The title strip is the top 40 pixels. The width is given as 0, yet the drag test presses
        // at client x 150 and expects a move, so the strip has to count over the window's width.
        // The platform window is asked for after show().
        win->getPlatformWindow()->setTitleRect(RectInt { 0, 0, 0, 40 });
        win->getPlatformWindow()->setRect(rect, true);
        pump(100);
        return win;
    }
    // Handles what the server sent, for about ms milliseconds.
    void pump(int ms = 0)
    {
        const double end = mgetTimeSeconds() + ms / 1000.0;
        // The body runs at least once, so pump() with 0 drains the queue a single time and
        // returns. With a time it repeats with pauses of 10 ms, so pump(100) makes about ten
        // rounds and also catches events that arrive late.
        do {
            XSync(display, False);
            while (app->getPlatformApplication()->pumpOneMessage(app)) {
            }
            if (ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (mgetTimeSeconds() < end);
    }
    // Gives runClient a way to drain this fixture's loop. The function holds the fixture's
    // pointer, so it must not be kept beyond the test.
    std::function<void()> pumper()
    {
        return [this]() { pump(); };
    }

    PlatformPort_X11* port { nullptr };
    Display* display { nullptr };
    Application* app { nullptr };
    // Holds the reference taken in showWindow; null until then and again after TearDown.
    kelm::Window* win { nullptr };
    View* content { nullptr };
};

// The press at (250, 120) is client point (150, 20), inside the 40 pixel strip. The pointer is let
// go at (310, 170), which is 60 right and 50 down, so the window must go from (100, 100) to (160,
// 150) with its size unchanged.
TEST_F(x11FrameTest, draggingTheTitleStripMovesTheWindow)
{
    showWindow(RectInt { 100, 100, 300, 200 }, true);
    const PlatformHandle handle = win->getPlatformHandle();
    ASSERT_NE(0u, handle);
    ASSERT_EQ((RectInt { 100, 100, 300, 200 }), serverRect(display, handle));
    // The pump is essential here: without a window manager the port itself moves the window as it
    // handles the motion events, so it must be running while xdotool works.
    ASSERT_EQ(0, xdotool(display, { "mousemove", "250", "120", "mousedown", "1", "mousemove", "280", "150",
                                    "mousemove", "310", "170", "mouseup", "1" },
                         pumper()));
    pump(100);
    EXPECT_EQ((RectInt { 160, 150, 300, 200 }), serverRect(display, handle));
    EXPECT_EQ(300, content->getRect().width);

    // A press below the title strip is the client's: the window stays.
    ASSERT_EQ(0, xdotool(display, { "mousemove", "300", "300", "mousedown", "1", "mousemove", "340", "320",
                                    "mouseup", "1" },
                         pumper()));
    pump(50);
    EXPECT_EQ((RectInt { 160, 150, 300, 200 }), serverRect(display, handle));
}

// The press at (398, 298) lies two pixels inside the corner at (400, 300). Releasing at (458, 338)
// adds 60 and 40, which turns 300 x 200 into 360 x 240 while the top-left stays at (100, 100).
TEST_F(x11FrameTest, draggingTheBottomRightBandResizesAndLaysOutAgain)
{
    showWindow(RectInt { 100, 100, 300, 200 }, true);
    const PlatformHandle handle = win->getPlatformHandle();
    ASSERT_EQ(300, content->getRect().width);
    ASSERT_EQ(0, xdotool(display, { "mousemove", "398", "298", "mousedown", "1", "mousemove", "430", "320",
                                    "mousemove", "458", "338", "mouseup", "1" },
                         pumper()));
    pump(150);
    EXPECT_EQ((RectInt { 100, 100, 360, 240 }), serverRect(display, handle));
    EXPECT_EQ((RectInt { 0, 0, 360, 240 }), content->getRect()) << "the content is laid out at the new size";

    // The top-left band keeps the bottom-right corner where it is.
    ASSERT_EQ(0, xdotool(display, { "mousemove", "101", "101", "mousedown", "1", "mousemove", "120", "130",
                                    "mousemove", "140", "150", "mouseup", "1" },
                         pumper()));
    pump(150);
    // The drag from (101, 101) to (140, 150) is 39 by 49, so the origin becomes (139, 149) and the
    // size 321 x 191. The far corner is still 139 + 321 = 460 and 149 + 191 = 340, as it was after
    // the first drag.
    EXPECT_EQ((RectInt { 139, 149, 321, 191 }), serverRect(display, handle));
}

// Presses at the same point as the resize test, but on a window made with resizable false. The
// point is also far below the title strip, so the drag must neither size nor move the window.
TEST_F(x11FrameTest, aWindowThatIsNotResizableHasNoBand)
{
    showWindow(RectInt { 100, 100, 300, 200 }, false);
    const PlatformHandle handle = win->getPlatformHandle();
    ASSERT_EQ(0, xdotool(display, { "mousemove", "398", "298", "mousedown", "1", "mousemove", "440", "330",
                                    "mouseup", "1" },
                         pumper()));
    pump(100);
    EXPECT_EQ((RectInt { 100, 100, 300, 200 }), serverRect(display, handle));
}

// A second connection destroys the window, so the port learns of it from the server's event alone
// and not from a call of its own. The framework window must then drop its handle to 0.
TEST_F(x11FrameTest, aWindowDestroyedByAnotherClientIsReleased)
{
    showWindow(RectInt { 50, 50, 200, 100 }, true);
    const PlatformHandle handle = win->getPlatformHandle();
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    XDestroyWindow(other, static_cast<::Window>(handle));
    // The destroy request has to be carried out before this connection closes and before the pump
    // looks for the event it causes.
    XSync(other, False);
    XCloseDisplay(other);
    pump(100);
    EXPECT_EQ(0u, win->getPlatformHandle()) << "the framework window hears of it";
    // LeakSanitizer checks at exit that the GC and the input context went.
}

// With no window manager to ask, the port does the work itself: maximize() puts the window on the
// work area, and restore() must bring back the rectangle it had before, (100, 100, 300, 200). The
// content's width is checked too, to see that the layout followed.
TEST_F(x11FrameTest, maximizeAloneTakesTheWorkAreaAndRestoreGivesTheRectBack)
{
    showWindow(RectInt { 100, 100, 300, 200 }, true);
    PlatformWindow* platform = win->getPlatformWindow();
    ASSERT_FALSE(port->hasWindowManager()) << "plain Xvfb";
    platform->maximize();
    pump(50);
    EXPECT_TRUE(platform->isMaximized());
    const RectInt area = port->screen()->getWindowWorkArea(win->getPlatformHandle());
    EXPECT_EQ(area, serverRect(display, win->getPlatformHandle()));
    EXPECT_EQ(area.width, content->getRect().width);
    platform->restore();
    pump(50);
    EXPECT_FALSE(platform->isMaximized());
    EXPECT_EQ((RectInt { 100, 100, 300, 200 }), serverRect(display, win->getPlatformHandle()));
    platform->minimize();
    pump(50);
    EXPECT_FALSE(platform->isMinimized()) << "nothing minimises a window without a window manager";
}

// ---- The port fixture with a recording client.

class x11InputTest : public x11test::x11PortTest {
protected:
    // Picks the recorded calls of one kind, in the order they came. The result is a copy, so it
    // stays as it is when further events add to client.calls.
    std::vector<porttest::tCall> keys(const char* what)
    {
        std::vector<porttest::tCall> found;
        for (const porttest::tCall& call : client.calls)
            if (call.what == what)
                found.push_back(call);
        return found;
    }
    // Activates the window and handles the focus events before returning. xdotool's keys go to
    // whichever window has the focus, so a test that typed earlier could lose its first keys.
    PlatformWindow_X11* focusedWindow()
    {
        PlatformWindow_X11* window = makeWindow(client, RectInt { 100, 100, 300, 200 });
        window->activate();
        pumpPending();
        return window;
    }
    // The base TearDown clears the windows before the fixture's members go, so the windows made
    // with this client do not outlive it.
    recordingWindowClient client;
};

// Four key strokes give six downs, because ctrl+Delete and shift+Left each press the modifier as a
// key of its own first.
TEST_F(x11InputTest, keysArriveWithTheirCodesAndModifiers)
{
    focusedWindow();
    ASSERT_EQ(0, x11test::runClient({ "xdotool", "key", "Delete", "ctrl+Delete", "shift+Left", "F5" }, nullptr,
                                    nullptr, pumper()));
    pumpPending();
    // Just these three modifier bits are compared, so other bits in the flags cannot upset the
    // table.
    const uint32_t mods = kKeyDataCtrl | kKeyDataShift | kKeyDataAlt;
    // A modifier's own down already carries its flag: 0x11 comes with kKeyDataCtrl and 0x10 with
    // kKeyDataShift. X reports the modifier state from just before an event, so the raw state of
    // that press does not yet contain it.
    struct {
        int key;
        uint32_t mods;
    } const expected[] = { { 0x2E, 0 }, { 0x11, kKeyDataCtrl }, { 0x2E, kKeyDataCtrl }, { 0x10, kKeyDataShift },
                           { 0x25, kKeyDataShift }, { 0x74, 0 } };
    std::vector<porttest::tCall> downs = keys("keyDown");
    ASSERT_EQ(6u, downs.size());
    for (size_t i = 0; i < downs.size(); ++i) {
        EXPECT_EQ(expected[i].key, downs[i].a) << i;
        EXPECT_EQ(expected[i].mods, downs[i].flags & mods) << i;
        EXPECT_EQ(0u, downs[i].flags & kKeyDataRepeat) << i;
    }
    std::vector<porttest::tCall> ups = keys("keyUp");
    ASSERT_EQ(6u, ups.size());
    for (const porttest::tCall& up : ups) {
        EXPECT_NE(0u, up.flags & kKeyDataUp);
        // The reverse of the down: the state X sends with a modifier's release still contains that
        // modifier, and the client must see it cleared.
        if (up.a == 0x11 || up.a == 0x10)
            EXPECT_EQ(0u, up.flags & mods) << "a released modifier no longer counts";
    }
}

// Holds the key for 1.2 seconds so that the server's auto-repeat sets in. How many downs come
// depends on the server's delay and rate, so the test asks for at least two: the first without the
// repeat flag, the second with it. The ups must not be multiplied by the repeat.
TEST_F(x11InputTest, aHeldSpaceGivesRepeatedDownsAndOneUp)
{
    focusedWindow();
    ASSERT_EQ(0, x11test::runClient({ "xdotool", "keydown", "space", "sleep", "1.2", "keyup", "space" }, nullptr,
                                    nullptr, pumper()));
    pumpPending();
    std::vector<porttest::tCall> downs = keys("keyDown");
    std::vector<porttest::tCall> ups = keys("keyUp");
    ASSERT_GE(downs.size(), 2u) << "the server repeats a held key";
    EXPECT_EQ(0u, downs[0].flags & kKeyDataRepeat);
    EXPECT_NE(0u, downs[1].flags & kKeyDataRepeat);
    ASSERT_EQ(1u, ups.size()) << "hot keys fire on the up: once";
    EXPECT_EQ(0x20, ups[0].a);
}

// An auto-repeat can look like a release and a press with the same timestamp. Events sent by a
// program may all have time 0, which looks just like that, yet they are separate strokes and must
// arrive as two downs and two ups.
TEST_F(x11InputTest, syntheticKeysWithTimeZeroAreNotMerged)
{
    PlatformWindow_X11* window = focusedWindow();
    XEvent key {};
    key.xkey.display = display;
    key.xkey.window = window->getHandle();
    key.xkey.root = DefaultRootWindow(display);
    key.xkey.time = 0;
    key.xkey.keycode = XKeysymToKeycode(display, XK_Delete);
    key.xkey.same_screen = True;
    // Both strokes are sent before the pump, so the first release and the second press wait in the
    // queue together, which is the case that could be mistaken for a repeat.
    for (int i = 0; i < 2; ++i) {
        key.type = KeyPress;
        XSendEvent(display, window->getHandle(), True, KeyPressMask, &key);
        key.type = KeyRelease;
        XSendEvent(display, window->getHandle(), True, KeyReleaseMask, &key);
    }
    pumpPending();
    EXPECT_EQ(2u, keys("keyDown").size());
    EXPECT_EQ(2u, keys("keyUp").size());
    for (const porttest::tCall& call : keys("keyDown"))
        EXPECT_EQ(0u, call.flags & kKeyDataRepeat);
}

// The client records the key up but answers false, that is, not handled. The port must then go on
// to ask for the context menu, and must ask the client whose window has the focus.
TEST_F(x11InputTest, theMenuKeyAsksForTheContextMenuAtTheKeyboardPoint)
{
    struct unhandledKeys : recordingWindowClient {
        bool onPlatformWinKeyUp(uint32_t key, uint32_t data) override
        {
            recordingWindowClient::onPlatformWinKeyUp(key, data);
            return false;
        }
    };
    unhandledKeys menuClient;
    PlatformWindow_X11* window = makeWindow(menuClient, RectInt { 100, 100, 300, 200 });
    window->activate();
    pumpPending();
    ASSERT_EQ(0, x11test::runClient({ "xdotool", "key", "Menu" }, nullptr, nullptr, pumper()));
    pumpPending();
    const porttest::tCall* menu = menuClient.last("contextMenu");
    ASSERT_NE(nullptr, menu);
    // The keyboard point (-1, -1) is turned into client pixels like a real screen point: -1 - 100
    // = -101 on both axes, for a window at (100, 100).
    EXPECT_EQ(-101, menu->a) << "the screen point (-1, -1) in client pixels";
    EXPECT_EQ(-101, menu->b);
    EXPECT_EQ(nullptr, client.last("contextMenu"));
}

// Builds the message a window manager sends when the user closes a window: type WM_PROTOCOLS, with
// WM_DELETE_WINDOW as the first data value. It is a request, so a client that refuses must be
// asked once and keep its window on the screen.
TEST_F(x11InputTest, aRefusedCloseKeepsTheWindowMapped)
{
    PlatformWindow_X11* window = focusedWindow();
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window->getHandle();
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    client.allowClose = false;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the port.
    XSendEvent(display, window->getHandle(), False, NoEventMask, &close);
    pumpPending();
    EXPECT_EQ(1, client.count("willClose"));
    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(display, window->getHandle(), &attributes));
    EXPECT_EQ(IsViewable, attributes.map_state);
}

// Invalidating before show(), mapping the window and invalidating again all ask for the same first
// picture. They have to be merged into one paint.
TEST_F(x11InputTest, theFirstFrameIsPaintedOnce)
{
    std::unique_ptr<BitmapPlatformDevice> device(BitmapPlatformDevice::create(120, 80, true));
    Canvas canvas(new gk::Canvas(device->bitmap()));
    // The canvas is still drawn through after this, so the wrapper must hold a reference of its
    // own; unref() gives back the one that came with new.
    canvas.getCanvas()->unref();
    client.canvas = &canvas;
    // makeWindow would show the window at once, and this test needs to invalidate it before that,
    // so the steps are written out. The vector owns the window all the same.
    PlatformWindow_X11* window = windows.emplace_back(static_cast<PlatformWindow_X11*>(port->createWindow(&client))).get();
    window->setRect(RectInt { 10, 10, 120, 80 }, false);
    ASSERT_NE(0u, window->onCreateWindow(nullptr, 0));
    window->setClientView(nullptr);
    window->invalidateRect(nullptr);
    window->show();
    window->invalidateRect(nullptr);
    // Several rounds give an unwanted second paint the time to turn up before the count is read.
    for (int i = 0; i < 5; ++i) {
        XSync(display, False);
        pumpPending();
    }
    EXPECT_EQ(1, client.count("paint"));
}

TEST_F(x11InputTest, theApplicationHearsWhenItsActivationChanges)
{
    struct activeClient : recordingWindowClient {
        std::vector<bool> appActive;
        void onPlatformAppActiveChanged(bool active) override { appActive.push_back(active); }
    };
    // The application starts inactive: the focus is on the root.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    pumpPending();
    // Lets the port take in that none of its windows has the focus, so that the first activation
    // below counts as a change.
    port->noteFocusChange();
    activeClient first;
    activeClient second;
    PlatformWindow_X11* one = makeWindow(first, RectInt { 10, 10, 100, 80 });
    PlatformWindow_X11* two = makeWindow(second, RectInt { 200, 10, 100, 80 });
    one->activate();
    pumpPending();
    two->activate();
    pumpPending();
    // Both windows exist before the first activation, and each client must hear true exactly once,
    // though the focus then moves from one window to the other.
    EXPECT_EQ((std::vector<bool> { true }), first.appActive) << "moving between our windows changes nothing";
    EXPECT_EQ((std::vector<bool> { true }), second.appActive);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    pumpPending();
    // The focus left the second window, but the first one's client must hear false as well: the
    // news concerns the application, not a single window.
    EXPECT_EQ((std::vector<bool> { true, false }), first.appActive);
}

// ---- Screenshots: rounded corners and a transparent window.

TEST_F(x11InputTest, roundedCornersAndATransparentWindowOnScreen)
{
    // An opaque white window with 24 x 24 corners over the black root.
    std::unique_ptr<BitmapPlatformDevice> device(BitmapPlatformDevice::create(160, 100, true));
    Canvas canvas(new gk::Canvas(device->bitmap()));
    canvas.getCanvas()->unref();
    client.canvas = &canvas;
    client.onPaint = [&](const RectInt&) { canvas.fillRect(RectInt { 0, 0, 160, 100 }, 0xFFF0F0F0); };
    PlatformWindow_X11* window = windows.emplace_back(static_cast<PlatformWindow_X11*>(port->createWindow(&client))).get();
    window->setRect(RectInt { 40, 40, 160, 100 }, false);
    tAttrValue corner("24,24");
    // The corner is set before the window is created, and 1 is the answer expected for an
    // attribute that was taken.
    EXPECT_EQ(1, window->onInitAttr(nullptr, "corner", corner, nullptr));
    ASSERT_NE(0u, window->onCreateWindow(nullptr, 0));
    window->show();
    pumpPending();
    pumpPending();
    // The picture is taken from the root, so it shows what is really on the screen: the window
    // covers 40 to 199 across and 40 to 139 down, and the image adds a margin of 10 pixels on each
    // side.
    XImage* root = XGetImage(display, DefaultRootWindow(display), 30, 30, 180, 120, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, root);
    // Takes screen coordinates and subtracts the image's origin of 30; the mask drops the top
    // byte, which is no part of the colour.
    auto at = [&](int x, int y) { return static_cast<uint32_t>(XGetPixel(root, x - 30, y - 30)) & 0xFFFFFF; };
    EXPECT_EQ(0xF0F0F0u, at(120, 90)) << "the middle";
    EXPECT_EQ(0xF0F0F0u, at(40, 90)) << "the left edge's middle";
    EXPECT_NE(0xF0F0F0u, at(40, 40)) << "the top-left corner is cut";
    EXPECT_NE(0xF0F0F0u, at(199, 139)) << "the bottom-right corner is cut";
    // The point is 12 pixels in from both edges. It lies inside the curve whether 24 is the
    // corner's radius or its full width: from the centre of a radius of 24 it is about 17 pixels
    // away.
    EXPECT_EQ(0xF0F0F0u, at(52, 52)) << "inside the curve";
    XDestroyImage(root);
    EXPECT_TRUE(writeScreenshot(display, DefaultRootWindow(display), RectInt { 30, 30, 180, 120 }, false,
                                ZARN_TEST_BINARY_DIR "/x11_rounded_corners.png"));

    // A transparent window: a half-transparent disc on a clear background,
    // read back with its alpha from the 32-bit visual.
    ASSERT_NE(nullptr, port->argbVisual()) << "Xvfb offers a 32-bit visual";
    recordingWindowClient glassClient;
    std::unique_ptr<BitmapPlatformDevice> glassDevice(BitmapPlatformDevice::create(120, 120, false));
    ASSERT_TRUE(static_cast<BitmapPlatformDevice_X11*>(glassDevice.get())->isArgb());
    Canvas glass(new gk::Canvas(glassDevice->bitmap()));
    glass.getCanvas()->unref();
    glassClient.canvas = &glass;
    // Clears the whole surface to alpha 0, then fills a square from 20 to 99 with alpha 0x80. The
    // checks below read (5, 5) outside the square and (60, 60) inside it.
    glassClient.onPaint = [&](const RectInt&) {
        glass.fillRect(RectInt { 0, 0, 120, 120 }, 0x00000000);
        glass.fillRect(RectInt { 20, 20, 80, 80 }, 0x803060C0);
    };
    // The view is there for its "transparent" attribute: it is passed to onCreateWindow, and the
    // platform window made for it must be one with alpha.
    kelm::Window* view = new kelm::Window();
    view->addRef();
    ASSERT_EQ(PARSE_HANDLED, view->setAttr("transparent", "true", nullptr));
    ASSERT_TRUE(view->isTransparent());
    PlatformWindow_X11* glassWindow =
        windows.emplace_back(static_cast<PlatformWindow_X11*>(port->createWindow(&glassClient))).get();
    glassWindow->setRect(RectInt { 300, 40, 120, 120 }, false);
    ASSERT_NE(0u, glassWindow->onCreateWindow(view, 0));
    EXPECT_TRUE(glassWindow->isArgb());
    glassWindow->show();
    pumpPending();
    pumpPending();
    XImage* image = XGetImage(display, glassWindow->getHandle(), 0, 0, 120, 120, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(0u, static_cast<uint32_t>(XGetPixel(image, 5, 5)) >> 24) << "the background is clear";
    EXPECT_EQ(0x80u, static_cast<uint32_t>(XGetPixel(image, 60, 60)) >> 24) << "the square is half transparent";
    XDestroyImage(image);
    EXPECT_TRUE(writeScreenshot(display, glassWindow->getHandle(), RectInt { 0, 0, 120, 120 }, true,
                                ZARN_TEST_BINARY_DIR "/x11_transparent_window.png"));
    // Destroyed here and not left to TearDown, because the window uses the view, the client and
    // the canvas, which go at the end of this test.
    glassWindow->destroy();
    view->release();
}

} // namespace

namespace {

// A window manager of the test's own on a second connection: it maps what
// asks to be mapped, records _NET_WM_MOVERESIZE, carries out _NET_WM_STATE
// maximise requests and WM_CHANGE_STATE iconify requests, and says so in
// the window's properties, as a real one does.
class fakeWindowManager {
public:
    // Announces a window manager the way the desktop conventions ask: the root and a small window
    // both carry _NET_SUPPORTING_WM_CHECK naming that window, and _NET_SUPPORTED lists what can be
    // asked for. Make it before the window under test is shown.
    fakeWindowManager()
    {
        display = XOpenDisplay(nullptr);
        root = DefaultRootWindow(display);
        check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
        // With SubstructureRedirect on the root, the map and configure requests of other clients
        // for top-level windows are not carried out but come here as events. One client at a time
        // may hold it, so this needs a server without another window manager.
        XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
        Atom checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
        XChangeProperty(display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
        XChangeProperty(display, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
        Atom supported[] = { atom("_NET_WM_MOVERESIZE"), atom("_NET_WM_STATE"), atom("_NET_ACTIVE_WINDOW") };
        XChangeProperty(display, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), 3);
        // The properties must be on the server before the port, on its own connection, looks for
        // them.
        XSync(display, False);
    }
    // The properties stay on the root after a client is gone, so they are deleted here; otherwise
    // later tests would still find signs of a window manager. Closing the connection gives up the
    // redirection.
    ~fakeWindowManager()
    {
        XDeleteProperty(display, root, atom("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(display, root, atom("_NET_SUPPORTED"));
        XDestroyWindow(display, check);
        XCloseDisplay(display);
    }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    // Replaces the whole state list, so an empty vector clears it. Xlib takes format 32 data as an
    // array of longs, which is what an array of Atom is.
    void setState(::Window window, const std::vector<Atom>& atoms)
    {
        XChangeProperty(display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    // Handles events until none are left. The XSync after each one brings in the events caused by
    // the answer just given, so they are handled in the same call.
    void pump()
    {
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapRequest) {
                // The window stays unmapped until this call; requests from the manager's own
                // connection are not redirected again.
                XMapWindow(display, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                XWindowChanges changes {};
                changes.x = event.xconfigurerequest.x;
                changes.y = event.xconfigurerequest.y;
                changes.width = event.xconfigurerequest.width;
                changes.height = event.xconfigurerequest.height;
                // Passes on just position and size. The other bits are masked out because changes
                // holds no values for border or stacking.
                XConfigureWindow(display, event.xconfigurerequest.window,
                                 event.xconfigurerequest.value_mask & (CWX | CWY | CWWidth | CWHeight), &changes);
            } else if (event.type == ClientMessage) {
                const XClientMessageEvent& message = event.xclient;
                if (message.message_type == atom("_NET_WM_MOVERESIZE")) {
                    moveResizes.push_back({ message.data.l[0], message.data.l[1], message.data.l[2] });
                } else if (message.message_type == atom("_NET_WM_STATE")) {
                    // The first value is the action, and 1 means add. Anything else is taken as a
                    // removal, and the atoms named in the message are not looked at: each add is
                    // treated as a maximise.
                    const bool add = message.data.l[0] == 1;
                    if (add) {
                        setState(message.window, { atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                                    atom("_NET_WM_STATE_MAXIMIZED_HORZ") });
                        XMoveResizeWindow(display, message.window, 0, 0, 1280, 1024);
                    } else {
                        setState(message.window, {});
                        // A fixed rectangle, equal to the one the test gives its window. A test
                        // with another starting rectangle would not get its own back.
                        XMoveResizeWindow(display, message.window, 100, 100, 300, 200);
                    }
                } else if (message.message_type == atom("WM_CHANGE_STATE") && message.data.l[0] == IconicState) {
                    // WM_STATE holds two longs, the state and an icon window, here none. Both
                    // properties are written before the window is unmapped, so the port can tell
                    // iconifying from a plain hide.
                    long state[2] = { IconicState, 0 };
                    XChangeProperty(display, message.window, atom("WM_STATE"), atom("WM_STATE"), 32,
                                    PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
                    setState(message.window, { atom("_NET_WM_STATE_HIDDEN") });
                    XUnmapWindow(display, message.window);
                }
            }
            XSync(display, False);
        }
    }
    // The first three values of a _NET_WM_MOVERESIZE message: the pointer's place on the root and
    // the edge or corner to drag.
    struct tMoveResize {
        long x;
        long y;
        long direction;
    };
    Display* display { nullptr };
    ::Window root { 0 };
    ::Window check { 0 };
    std::vector<tMoveResize> moveResizes;
};

// Adds the three state changes to the recorded calls, so that count() can find them by name.
struct stateClient : porttest::recordingWindowClient {
    void onPlatformWinMaximize() override { calls.push_back({ "maximize" }); }
    void onPlatformWinRestore() override { calls.push_back({ "restore" }); }
    void onPlatformWinMinimize() override { calls.push_back({ "minimize" }); }
};

// Checks that the port leaves moving, sizing and states to a window manager when there is one, and
// updates its own idea of the state from the manager's answer.
TEST_F(x11InputTest, withAWindowManagerMovingAndStatesGoThroughIt)
{
    fakeWindowManager wm;
    stateClient states;
    // Manager and port share one thread on two connections, so they must take turns. A request
    // goes from the port to the manager and the result comes back as an event, and some steps need
    // more than one such trip, hence four rounds.
    auto turn = [&]() {
        for (int i = 0; i < 4; ++i) {
            wm.pump();
            pumpPending();
        }
    };
    PlatformWindow_X11* window = windows.emplace_back(static_cast<PlatformWindow_X11*>(port->createWindow(&states))).get();
    window->setRect(RectInt { 100, 100, 300, 200 }, false);
    window->setTitleRect(RectInt { 0, 0, 0, 40 });
    ASSERT_NE(0u, window->onCreateWindow(nullptr, 0));
    window->show();
    turn();
    ASSERT_TRUE(port->hasWindowManager());
    ASSERT_TRUE(port->wmSupports("_NET_WM_MOVERESIZE"));

    // A press in the sizing band hands the resize to the manager.
    ASSERT_EQ(0, x11test::runClient({ "xdotool", "mousemove", "398", "298", "mousedown", "1", "mouseup", "1" },
                                    nullptr, nullptr, [&]() { turn(); }));
    turn();
    // The same press in the corner band that makes the port resize by itself in the frame test
    // must here give one message, with the press point in root coordinates.
    ASSERT_EQ(1u, wm.moveResizes.size());
    EXPECT_EQ(398, wm.moveResizes[0].x);
    EXPECT_EQ(298, wm.moveResizes[0].y);
    EXPECT_EQ(4, wm.moveResizes[0].direction) << "_NET_WM_MOVERESIZE_SIZE_BOTTOMRIGHT";
    for (const porttest::tCall& call : states.calls)
        EXPECT_FALSE(call.what == "mouse" && call.a == 516) << "the press was the manager's, not the client's";

    // States follow what the manager did, with the client told.
    window->maximize();
    // maximize() just sends a request. The state changes when the manager has set the property and
    // the port has read it, so it is still false before turn().
    EXPECT_FALSE(window->isMaximized()) << "nothing happened yet";
    turn();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(1, states.count("maximize"));
    window->restore();
    turn();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(1, states.count("restore"));
    window->minimize();
    turn();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(1, states.count("minimize"));
    // The window goes while its client and the manager, both local to this test, still exist; the
    // last turn handles the events of its end.
    window->destroy();
    turn();
}

} // namespace

namespace {

// Counts overlapping matches too, since each search starts one character after the last hit: "aa"
// is found twice in "aaa".
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A shadow needs a compositing manager: without one none is made, and the
// log says so once.
TEST_F(x11InputTest, withoutACompositorShadowsAreOffAndSaySoOnce)
{
    testsupport::logCapture log("x11shadow");
    // The note is given once and remembered across windows, so an earlier test could have used it
    // up; the reset makes the count start from nothing.
    tWinShadow::resetCompositorNote();
    ASSERT_FALSE(port->hasCompositor()) << "plain Xvfb";
    // Two windows are needed to show that the second one does not repeat the note.
    for (int i = 0; i < 2; ++i) {
        PlatformWindow_X11* window = windows.emplace_back(static_cast<PlatformWindow_X11*>(port->createWindow(&client))).get();
        tAttrValue shadow("@kelm:drawable/shadow.png");
        window->onInitAttr(nullptr, "shadow", shadow, nullptr);
        window->setRect(RectInt { 100 + i * 50, 100, 200, 120 }, false);
        ASSERT_NE(0u, window->onCreateWindow(nullptr, 0));
        window->show();
        pumpPending();
        // The shadow stays switched on as a setting, although no shadow window was made for it.
        EXPECT_TRUE(window->isShadowEnabled());
        EXPECT_EQ(0u, window->getShadow()->getWindow());
    }
    EXPECT_EQ(1, occurrences(log.text(), "no compositing manager"));
}

// With a compositor (the test owns _NET_WM_CM_S0 on a second connection) the
// shadow window lies around its owner by the insets, follows its moves and
// hides with it; its pixels are kept as a PNG.
TEST_F(x11InputTest, aShadowFollowsItsOwner)
{
    Display* compositor = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, compositor);
    ::Window selectionOwner = XCreateSimpleWindow(compositor, DefaultRootWindow(compositor), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(compositor));
    XSetSelectionOwner(compositor, XInternAtom(compositor, name.c_str(), False), selectionOwner, CurrentTime);
    // The selection must be owned on the server before the port asks about it from its own
    // connection.
    XSync(compositor, False);
    ASSERT_TRUE(port->hasCompositor());

    std::unique_ptr<BitmapPlatformDevice> device(BitmapPlatformDevice::create(400, 150, true));
    Canvas canvas(new gk::Canvas(device->bitmap()));
    canvas.getCanvas()->unref();
    client.canvas = &canvas;
    client.onPaint = [&](const RectInt&) { canvas.fillRect(RectInt { 0, 0, 400, 150 }, 0xFFFFFFFF); };
    PlatformWindow_X11* window = windows.emplace_back(static_cast<PlatformWindow_X11*>(port->createWindow(&client))).get();
    tAttrValue shadow("@kelm:drawable/shadow.png");
    tAttrValue padding("23,13,23,33");
    window->onInitAttr(nullptr, "shadow", shadow, nullptr);
    window->onInitAttr(nullptr, "shadow_padding", padding, nullptr);
    window->setRect(RectInt { 200, 150, 400, 150 }, false);
    ASSERT_NE(0u, window->onCreateWindow(nullptr, 0));
    window->show();
    for (int i = 0; i < 3; ++i)
        pumpPending();
    const unsigned long shadowWindow = window->getShadow()->getWindow();
    ASSERT_NE(0u, shadowWindow);
    // The padding "23,13,23,33" is left, top, right, bottom: 200 - 23 = 177, 150 - 13 = 137, 400 +
    // 23 + 23 = 446 and 150 + 13 + 33 = 196.
    EXPECT_EQ((RectInt { 177, 137, 446, 196 }), serverRect(display, shadowWindow));
    EXPECT_TRUE(writeScreenshot(display, shadowWindow, RectInt { 0, 0, 446, 196 }, true,
                                ZARN_TEST_BINARY_DIR "/x11_window_shadow.png"));
    XImage* pixels = XGetImage(display, shadowWindow, 0, 0, 446, 196, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, pixels);
    // (223, 98) is the centre of the shadow window, behind the owner, and must be clear. (223,
    // 190) lies below the owner, which ends at 13 + 150 = 163, so the shadow must show there.
    EXPECT_EQ(0u, static_cast<uint32_t>(XGetPixel(pixels, 223, 98)) >> 24) << "no middle";
    EXPECT_GT(static_cast<uint32_t>(XGetPixel(pixels, 223, 190)) >> 24, 0u) << "the bottom edge is drawn";
    XDestroyImage(pixels);

    window->setRect(RectInt { 250, 160, 400, 150 }, false);
    pumpPending();
    // The owner moved by 50 and 10, so the shadow goes from (177, 137) to (227, 147) and keeps its
    // size.
    EXPECT_EQ((RectInt { 227, 147, 446, 196 }), serverRect(display, shadowWindow)) << "it follows a move";
    window->hide();
    pumpPending();
    XWindowAttributes attributes {};
    XGetWindowAttributes(display, shadowWindow, &attributes);
    EXPECT_EQ(IsUnmapped, attributes.map_state) << "it hides with its owner";
    window->destroy();
    pumpPending();
    // Destroying the owner window gives up the selection, so tests that run later find no
    // compositor again.
    XDestroyWindow(compositor, selectionOwner);
    XCloseDisplay(compositor);
}

} // namespace

namespace {

// The application posts its start message when it is made; ended before the
// loop ever ran, it frees what is still queued (LeakSanitizer watches).
TEST(x11Application, messagesLeftInTheQueueGoWithTheApplication)
{
    PlatformPort_X11* port = PlatformPort_X11::instance();
    ASSERT_NE(nullptr, port->display());
    PlatformPort::setInstance(port);
    delete new Application();
    // The call answers how many messages it still found, so 0 means that deleting the application
    // had already emptied the queue.
    EXPECT_EQ(0, PlatformEventLoop::discardPostedMessages(nullptr)) << "nothing is left behind";
}

} // namespace
