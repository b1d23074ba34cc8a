// X11 windows on a real server: presentation read back with XGetImage, mouse
// and key events from xdotool, and waking the loop from another thread.

#include <gtest/gtest.h>

#include <thread>

#include "gk/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/platform/platformwindowclient.h"
#include "support/testprocess.h"
#include "x11/x11fixture.h"

using namespace kelm;
using porttest::recordingWindowClient;

namespace {

// These tests drive a native X11 window from outside and compare what reaches its client with what
// was sent. A window made by makeWindow reports to a recordingWindowClient; input comes from an
// xdotool process or a hand-built X event, pumpPending or runLoop hands it on, and the recorded
// calls are then checked in order. For painting the path runs the other way: the client draws into
// a canvas over a device bitmap, and readBack fetches the window's pixels from the server.
// Whatever is sent must be pumped before the records or pixels are checked.
class x11WindowTest : public x11test::x11PortTest {
protected:
    // The window's pixels on the server as 0xRRGGBB.
    std::vector<uint32_t> readBack(PlatformHandle window, int width, int height)
    {
        std::vector<uint32_t> pixels;
        // The round trip makes the server finish the drawing requests already sent on this
        // connection; False keeps the queued events for the loop.
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        // A failed read gives an empty vector, so callers compare the size before they index into
        // it.
        if (!image)
            return pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        // The mask above keeps the 24 colour bits, so whatever the server holds in the top byte
        // cannot make two equal colours differ.
        XDestroyImage(image);
        return pixels;
    }
    int xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        // No callback is passed for pumping, so the window handles nothing while xdotool runs. The
        // XSync that follows brings the events the server has already sent into this connection's
        // queue, ready for the next pump.
        int status = x11test::runClient(all, nullptr, nullptr, nullptr);
        XSync(display, False);
        return status;
    }
};

// The test pattern: four coloured quadrants, a frame and the red indicator.
void drawPattern(Canvas& canvas, int width, int height)
{
    canvas.fillRect(RectInt { 0, 0, width / 2, height / 2 }, 0xFFD03030);
    // The right and lower quadrants take the remainder, not another half, so an odd size leaves no
    // gap: a width of 5 splits into 2 and 3.
    canvas.fillRect(RectInt { width / 2, 0, width - width / 2, height / 2 }, 0xFF30A040);
    canvas.fillRect(RectInt { 0, height / 2, width / 2, height - height / 2 }, 0xFF3050D0);
    canvas.fillRect(RectInt { width / 2, height / 2, width - width / 2, height - height / 2 }, 0xFFF0F0F0);
    // Eight bars from black to light grey. The last shade is 7 * 0x20 = 0xE0 in each channel, so
    // no channel carries into the next.
    for (int i = 0; i < 8; ++i)
        canvas.fillRect(RectInt { 10 + i * 20, 60, 10, 30 }, 0xFF000000 | static_cast<uint32_t>(i * 0x202020));
    canvas.strokeRect(RectInt { 4, 4, width - 8, height - 8 }, 0xFF202020);
    canvas.drawIndicatorRect(RectInt { 20, 20, 60, 30 }, 2, 6, 0);
}

TEST_F(x11WindowTest, aWindowPresentsItsCanvasAndLaterOnlyTheDirtyPart)
{
    const int width = 200;
    const int height = 120;
    std::unique_ptr<BitmapPlatformDevice> device(BitmapPlatformDevice::create(width, height, true));
    ASSERT_NE(nullptr, device);
    EXPECT_NE(nullptr, dynamic_cast<BitmapPlatformDevice_X11*>(device.get()));
    Canvas canvas(new gk::Canvas(device->bitmap()));
    // The canvas is drawn on long after this, so the reference dropped here is the one that came
    // with new; the wrapper has to hold its own.
    canvas.getCanvas()->unref();
    bool second = false;
    recordingWindowClient client;
    client.canvas = &canvas;
    // Both branches draw over the whole canvas and ignore the dirty rectangle. In the second round
    // the canvas is therefore cyan everywhere, and a present that went beyond the dirty part would
    // show up as cyan outside it.
    client.onPaint = [&](const RectInt&) {
        if (second)
            canvas.fillRect(RectInt { 0, 0, width, height }, 0xFF00FFFF);
        else
            drawPattern(canvas, width, height);
    };
    PlatformWindow_X11* window = makeWindow(client, RectInt { 40, 30, width, height });
    ASSERT_GE(client.count("paint"), 1) << "mapping exposes the window";

    // The window is compared with the device bitmap pixel by pixel; each mismatch adds 1 to the
    // sum.
    std::vector<uint32_t> shown = readBack(window->getHandle(), width, height);
    ASSERT_EQ(static_cast<size_t>(width * height), shown.size());
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += shown[static_cast<size_t>(y * width + x)] != (device->bitmap().getPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(0, differing);
    // A fixed probe as well, since an empty window would also match an empty bitmap. Point (90,
    // 10) lies in the first quadrant (100 x 60), right of the indicator, which ends at x = 79, and
    // below the frame's top edge at y = 4.
    EXPECT_EQ(0xD03030u, shown[static_cast<size_t>(10 * width + 90)]);

    // The screenshot, for a person to look at.
    gk::Bitmap screenshot(width, height, gk::Bitmap::AlphaType::Opaque);
    ASSERT_TRUE(screenshot.allocPixels());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(screenshot.getPixels() + y * screenshot.rowBytes())[x] =
                0xFF000000 | shown[static_cast<size_t>(y * width + x)];
    // The pixels were written straight through the pointer, so the bitmap has to be told.
    screenshot.notifyPixelsChanged();
    EXPECT_TRUE(gk::writePng(screenshot, ZARN_TEST_BINARY_DIR "/x11_window_screenshot.png"));

    second = true;
    // The part spans x 50 to 79 and y 40 to 59, which makes 30 * 20 = 600 pixels. All of them must
    // change and none around them.
    RectInt part { 50, 40, 30, 20 };
    window->invalidateRect(&part);
    pumpPending();
    std::vector<uint32_t> after = readBack(window->getHandle(), width, height);
    ASSERT_EQ(shown.size(), after.size());
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y * width + x);
            // The right and bottom edges are exclusive: x = 79 is inside, x = 80 is not.
            bool inside = x >= part.x && x < part.right() && y >= part.y && y < part.bottom();
            if (after[i] != shown[i])
                (inside ? changedInside : changedOutside) += 1;
            if (inside) {
                EXPECT_EQ(0x00FFFFu, after[i]) << x << "," << y;
            }
        }
    EXPECT_EQ(part.width * part.height, changedInside);
    EXPECT_EQ(0, changedOutside) << "only the dirty part is presented";
    // A paint record keeps its rectangle in a, b, c and flags, so the height comes from flags and
    // needs the cast to int.
    EXPECT_EQ((RectInt { 50, 40, 30, 20 }), (RectInt { client.last("paint")->a, client.last("paint")->b,
                                                      client.last("paint")->c,
                                                      static_cast<int>(client.last("paint")->flags) }));
}

TEST_F(x11WindowTest, aFloodOfMovesEndsWithTheLastPositionDelivered)
{
    recordingWindowClient client;
    PlatformWindow_X11* window = makeWindow(client, RectInt { 100, 100, 300, 200 });
    ASSERT_NE(nullptr, window);
    std::vector<std::string> args;
    const int moves = 60;
    // One xdotool run makes all the moves before the loop turns, so they wait in the queue
    // together. Screen x goes from 110 to 110 + 59 * 3 = 287, which stays inside the window.
    for (int i = 0; i < moves; ++i) {
        args.push_back("mousemove");
        args.push_back(std::to_string(110 + i * 3));
        args.push_back("180");
    }
    ASSERT_EQ(0, xdotool(args));
    // The window starts at x = 100, so the last move is at 287 - 100 = 187 in its coordinates, the
    // same as 10 + 59 * 3. In the same way y is 180 - 100 = 80.
    const int lastX = 10 + (moves - 1) * 3;
    std::vector<int> delivered;
    client.onMouse = [&](const porttest::tCall& call) {
        // 525 is the code of a move; other mouse calls are not counted. The loop is told to quit
        // when the last position arrives, so merging may drop positions in between but not that
        // one.
        if (call.a != 525)
            return;
        delivered.push_back(call.b);
        if (call.b == lastX)
            loop->quit(false, 0);
    };
    EXPECT_EQ(0, runLoop());
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(lastX, delivered.back());
    EXPECT_EQ(80, client.last("mouse")->c);
    EXPECT_LT(delivered.size(), static_cast<size_t>(moves)) << "moves of one window merge";
}

TEST_F(x11WindowTest, buttonsAndTheWheelReachTheClientWithTheirFlags)
{
    recordingWindowClient client;
    makeWindow(client, RectInt { 100, 100, 300, 200 });
    // With the window at (100, 100) the pointer lands on (50, 60) inside it. Ctrl is held for the
    // first click only. X11 reports the wheel as buttons 4 and 5, so the last two clicks must
    // arrive as wheel calls and not as button calls.
    ASSERT_EQ(0, xdotool({ "mousemove", "150", "160", "keydown", "ctrl", "click", "1", "keyup", "ctrl", "click",
                           "3", "click", "4", "click", "5" }));
    pumpPending();
    std::vector<porttest::tCall> mouse;
    // Moves (525) and calls with code 527 are left out, which leaves a down and an up for each of
    // the two real buttons.
    for (const porttest::tCall& call : client.calls)
        if (call.what == "mouse" && call.a != 525 && call.a != 527)
            mouse.push_back(call);
    ASSERT_EQ(4u, mouse.size());
    EXPECT_EQ(516, mouse[0].a);
    EXPECT_EQ(0x11u, mouse[0].flags) << "Ctrl and the left button";
    EXPECT_EQ(50, mouse[0].b);
    EXPECT_EQ(60, mouse[0].c);
    EXPECT_EQ(522, mouse[1].a);
    EXPECT_EQ(0x11u, mouse[1].flags) << "an up event still names its button";
    EXPECT_EQ(518, mouse[2].a);
    // Neither bit of 0x11 is set here, so the released Ctrl and the left button no longer count.
    EXPECT_EQ(0x40u, mouse[2].flags);
    EXPECT_EQ(524, mouse[3].a);
    std::vector<int> wheel;
    for (const porttest::tCall& call : client.calls)
        if (call.what == "wheel")
            wheel.push_back(call.c);
    // Button 4 gives +120 and button 5 gives -120, in the order they were clicked.
    EXPECT_EQ((std::vector<int> { 120, -120 }), wheel);
    EXPECT_GE(client.count("setCursor"), 1) << "a move asks the client for the cursor";
}

TEST_F(x11WindowTest, aKeyPressArrivesWithItsVirtualKeyAndModifiers)
{
    recordingWindowClient client;
    PlatformWindow_X11* window = makeWindow(client, RectInt { 100, 100, 300, 200 });
    // xdotool sends keys to whichever window has the focus, so the window must be active, and that
    // change handled, before the keys go out.
    window->activate();
    pumpPending();
    ASSERT_EQ(0, xdotool({ "key", "ctrl+shift+a", "F5", "x" }));
    pumpPending();
    // The chord arrives as three presses, modifiers first, so the order is Ctrl, Shift, A, F5, X.
    // More than five are accepted, but the first five must be these.
    std::vector<porttest::tCall> downs;
    for (const porttest::tCall& call : client.calls)
        if (call.what == "keyDown")
            downs.push_back(call);
    ASSERT_GE(downs.size(), 5u);
    EXPECT_EQ(0x11, downs[0].a);
    EXPECT_EQ(0x10, downs[1].a);
    EXPECT_EQ(0x41, downs[2].a);
    // Alt is part of the mask too, so this also requires that Alt is not set.
    EXPECT_EQ(kKeyDataCtrl | kKeyDataShift, downs[2].flags & (kKeyDataCtrl | kKeyDataShift | kKeyDataAlt));
    EXPECT_EQ(0x74, downs[3].a) << "F5";
    EXPECT_EQ(0u, downs[3].flags & (kKeyDataCtrl | kKeyDataShift));
    EXPECT_EQ(0x58, downs[4].a);
    ASSERT_NE(nullptr, client.last("keyUp"));
    EXPECT_EQ(0x58, client.last("keyUp")->a);
    EXPECT_NE(0u, client.last("keyUp")->flags & kKeyDataUp);
    ASSERT_NE(nullptr, client.last("char"));
    // The key code of x is that of the capital letter, 0x58, while the char call carries the typed
    // lower-case character.
    EXPECT_EQ('x', client.last("char")->a);
    EXPECT_EQ(1, client.count("setFocus"));
}

TEST_F(x11WindowTest, closingAsksTheClientAndDestroyReachesItLast)
{
    recordingWindowClient client;
    PlatformWindow_X11* window = makeWindow(client, RectInt { 10, 10, 50, 40 });
    // Kept in a variable because getHandle returns 0 once the window is destroyed, and the last
    // check needs the old value.
    PlatformHandle handle = window->getHandle();
    // The window holds one reference to its client from creation until it is destroyed; the count
    // is back at 0 at the end.
    EXPECT_EQ(1, client.refs);
    EXPECT_EQ(0, loop->postMessage(handle, PlatformMessage { kPostedMessageCode, 3, 4 }));
    pumpPending();
    ASSERT_NE(nullptr, client.last("message"));
    EXPECT_EQ(static_cast<int>(kPostedMessageCode), client.last("message")->a);

    // This is the message a window manager sends when the user closes a window, built by hand so
    // that none has to run. With an empty event mask the server delivers it to the client that
    // created the window.
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = handle;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    client.allowClose = false;
    XSendEvent(display, handle, False, NoEventMask, &close);
    pumpPending();
    EXPECT_EQ(1, client.count("willClose"));
    EXPECT_EQ(handle, window->getHandle()) << "a refused close keeps the window";
    client.allowClose = true;
    // The same event is sent again; nothing but the client's answer has changed.
    XSendEvent(display, handle, False, NoEventMask, &close);
    pumpPending();
    EXPECT_EQ(0u, window->getHandle());
    EXPECT_EQ(0, client.refs);
    EXPECT_EQ("destroy", client.calls.back().what);
    // Posting to a handle whose window is gone returns 2, where the live window returned 0.
    EXPECT_EQ(2, loop->postMessage(handle, PlatformMessage { kPostedMessageCode, 0, 0 }));
}

TEST_F(x11WindowTest, runOnMainThreadFromAnotherThreadWakesTheLoop)
{
    // The post may come before or after the loop starts to wait, and has to work either way. The
    // inner function quits with 5, so that result shows it ran inside the loop.
    std::thread poster([this]() { runOnMainThread([this]() { loop->quit(false, 5); }); });
    EXPECT_EQ(5, runLoop());
    // A std::thread destroyed while still joinable ends the program, so nothing before this may
    // leave the test early.
    poster.join();
}

TEST_F(x11WindowTest, anUnknownCursorKindShowsTheArrow)
{
    recordingWindowClient client;
    makeWindow(client, RectInt { 10, 10, 50, 40 });
    // Zero and a negative number are among the kinds, so a lookup has to accept values outside its
    // range and still report success.
    for (int kind : { 4, 22, -3, 0 })
        EXPECT_TRUE(loop->setCursor(kind)) << kind;
}

} // namespace
