// The headless port: screen, clipboard, windows, presentation and injected input.

#include <memory>

#include "gk/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/port/null/platformwindow_null.h"
#include "kelm/platform/screen.h"
#include "port/portfixture.h"
#include "port/recordingclient.h"
#include "zarn_common/twidestrings.h"

using namespace kelm;
using porttest::recordingAppClient;
using porttest::recordingWindowClient;

namespace {

// TEST_F builds a class name from the fixture's name, so it can't take the qualified
// porttest::nullPortTest; this empty subclass gives it a plain one.
class nullPortTest : public porttest::nullPortTest {};

// Adds one window at (10, 20), 64 by 48, to the null port; the position, paint and pixel checks
// rely on those numbers. Inside the class nullPortTest means the porttest base, not the subclass
// above, since the inherited name is found first.
class nullWindowTest : public porttest::nullPortTest {
protected:
    void SetUp() override
    {
        nullPortTest::SetUp();
        window.reset(static_cast<PlatformWindow_Null*>(port->createWindow(&client)));
        handle = window->onCreateWindow(nullptr, 0);
        window->setRect(RectInt { 10, 20, 64, 48 }, false);
    }
    void TearDown() override
    {
        // Some tests have already destroyed the window; a second destroy just answers false. The
        // window has to be gone before the base class pumps the queue and resets the port.
        window->destroy();
        window.reset();
        nullPortTest::TearDown();
    }

    recordingWindowClient client;
    std::unique_ptr<PlatformWindow_Null> window;
    PlatformHandle handle { 0 };
};

TEST_F(nullPortTest, theScreenAnswersWhatTheTestSet)
{
    EXPECT_EQ(port, PlatformPort_Null::instance());
    EXPECT_EQ(port, PlatformPort::instance());
    ASSERT_NE(nullptr, Screen::instance());
    EXPECT_EQ(Screen::instance(), Screen::instance());
    PlatformScreen* screen = Screen::instance()->getPlatformScreen();
    port->setDpiScale(1.5f);
    EXPECT_FLOAT_EQ(1.5f, screen->getDpiScale(0));
    // Each pair is a full rectangle followed by its work area, as x, y, width, height. The second
    // monitor starts where the first ends, at x 1280, and loses 24 rows at the top: 600 - 24 =
    // 576.
    port->setMonitors({ { RectInt { 0, 0, 1280, 1024 }, RectInt { 0, 0, 1280, 1000 } },
                        { RectInt { 1280, 0, 800, 600 }, RectInt { 1280, 24, 800, 576 } } });
    EXPECT_EQ(2, screen->getMonitorCount());
    EXPECT_EQ((RectInt { 1280, 0, 800, 600 }), screen->getMonitorRect(1));
    EXPECT_EQ((RectInt { 1280, 24, 800, 576 }), screen->getMonitorWorkArea(1));
    // These lie just outside the valid indexes 0 and 1 and give an empty rectangle.
    for (int index : { -1, 2 }) {
        EXPECT_EQ(RectInt(), screen->getMonitorRect(index)) << index;
        EXPECT_EQ(RectInt(), screen->getMonitorWorkArea(index)) << index;
    }
    EXPECT_EQ((RectInt { 0, 0, 1280, 1024 }), screen->getPrimaryScreenRect());
    EXPECT_EQ(1280, screen->getScreenWidth(0));
    EXPECT_EQ(1024, screen->getScreenHeight(0));
    EXPECT_EQ((RectInt { 0, 0, 1280, 1000 }), screen->getWindowWorkArea(0));

    recordingWindowClient client;
    std::unique_ptr<PlatformWindow> window(port->createWindow(&client));
    PlatformHandle handle = window->onCreateWindow(nullptr, 0);
    // The window spans x 1400 to 1600, inside the second monitor's 1280 to 2080, so queries with
    // its handle answer from that monitor: height 600, where handle 0 gave 1024.
    window->setRect(RectInt { 1400, 100, 200, 100 }, false);
    EXPECT_EQ((RectInt { 1280, 24, 800, 576 }), screen->getWindowWorkArea(handle));
    EXPECT_EQ(600, screen->getScreenHeight(handle));
    window->destroy();
}

TEST_F(nullPortTest, displayMetricsTakeTheScaleFromTheScreen)
{
    port->setDpiScale(1.5f);
    // The global scale is set to differ from the screen's, so 240 has to come from the 1.5 passed
    // in: 160 * 1.5.
    DisplayMetrics::setScaleForTesting(1.0f);
    EXPECT_EQ(240, DisplayMetrics::fromScale(Screen::instance()->getPlatformScreen()->getDpiScale(0)).dpi);
}

TEST_F(nullPortTest, settingAnEmptyClipboardTextKeepsTheOldText)
{
    EXPECT_TRUE(port->getClipboardText().isEmpty());
    EXPECT_TRUE(port->setClipboardText(TWideString(u"abc")));
    // This reports success and yet leaves abc in place, so a caller can't clear the clipboard this
    // way.
    EXPECT_TRUE(port->setClipboardText(TWideString()));
    EXPECT_TRUE(port->getClipboardText() == TWideString(u"abc"));
}

TEST_F(nullPortTest, aDragOfFilesIsRecorded)
{
    TWideStrings files;
    files.add(TWideString(u"/tmp/a.jpg"));
    files.add(TWideString(u"/tmp/b.jpg"));
    EXPECT_TRUE(port->beginDragFiles(files, nullptr));
    ASSERT_EQ(2u, port->getDraggedFiles().size());
    EXPECT_TRUE(port->getDraggedFiles()[1] == TWideString(u"/tmp/b.jpg"));
}

TEST_F(nullPortTest, aDeviceOfSizeZeroIsOnePixelAndIsFoundFromItsCanvas)
{
    // Zero sides are raised to one pixel, so there is a bitmap that a canvas can be built on.
    std::unique_ptr<BitmapPlatformDevice> device(BitmapPlatformDevice::create(0, 0, true));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(1, device->width());
    EXPECT_EQ(1, device->height());
    EXPECT_TRUE(device->isOpaque());
    // The device is found through a canvas that draws into its bitmap; a canvas on an unrelated
    // bitmap, or none at all, gives null. Both canvases are reference counted, so they end with
    // unref, not delete.
    gk::Canvas* canvas = new gk::Canvas(device->bitmap());
    EXPECT_EQ(device.get(), BitmapPlatformDevice::getPlatformDevice(canvas));
    gk::Canvas* other = new gk::Canvas(gk::Bitmap(4, 4));
    EXPECT_EQ(nullptr, BitmapPlatformDevice::getPlatformDevice(other));
    EXPECT_EQ(nullptr, BitmapPlatformDevice::getPlatformDevice(nullptr));
    canvas->unref();
    other->unref();
}

TEST_F(nullWindowTest, creationMovesAndDestructionReachTheClient)
{
    EXPECT_NE(0u, handle);
    EXPECT_EQ(window.get(), port->findWindow(handle));
    // Creating the window takes one reference on the client and destroy gives it back, so refs
    // goes from 1 to 0.
    EXPECT_EQ(1, client.refs);
    ASSERT_NE(nullptr, client.last("pos"));
    EXPECT_EQ(10, client.last("pos")->a);
    ASSERT_NE(nullptr, client.last("rect"));
    EXPECT_EQ(64, client.last("rect")->a);
    EXPECT_EQ(48, client.last("rect")->b);
    window->setRect(RectInt { 30, 20, 64, 48 }, false);
    EXPECT_EQ(1, client.count("rect")) << "a move without a size change is only a move";
    EXPECT_EQ(2, client.count("pos"));
    // Client point (1, 2) plus the window's new origin (30, 20) gives (31, 22).
    PointInt point { 1, 2 };
    EXPECT_TRUE(window->clientToScreen(point));
    EXPECT_EQ((PointInt { 31, 22 }), point);

    EXPECT_TRUE(window->show());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->destroy());
    EXPECT_EQ(0, client.refs);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(nullptr, port->findWindow(handle));
    EXPECT_FALSE(window->destroy());
    std::unique_ptr<PlatformApplication> loop(port->createApplication(nullptr));
    // The variable keeps the old number after destroy, and posting to it fails with 2 because the
    // port no longer finds a window for it.
    EXPECT_EQ(2, loop->postMessage(handle, PlatformMessage { 0x400, 0, 0 }));
}

TEST_F(nullWindowTest, aRefusedCloseKeepsTheWindowAndConsentDestroysIt)
{
    window->show();
    client.allowClose = false;
    // This asks the client at once, while queueClose further down goes through the queue and needs
    // the pump.
    window->injectClose();
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(0u, window->getHandle());
    client.allowClose = true;
    window->queueClose();
    port->pumpUntilIdle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(0u, window->getHandle());
    EXPECT_EQ(1, client.count("destroy"));
}

TEST_F(nullWindowTest, mouseEventsNameTheirButtonAndTheLeftButtonTakesTheCapture)
{
    struct tCase {
        uint32_t id;
        uint32_t flagsIn;
        uint32_t flagsOut;
        bool capture;
    };
    // The rows run in order on one window, so capture carries over: 516 takes it, 525 keeps it and
    // 522 gives it back. Input flags are kept and the button's bit is added, as for 518 with 0x1,
    // which gives 0x1 | 0x40 = 0x41. 519 adds the same 0x10 as 516 but takes no capture.
    const tCase cases[] = {
        { 516, 0x0, 0x10, true },  { 525, 0x10, 0x10, true }, { 522, 0x0, 0x10, false },
        { 518, 0x1, 0x41, false }, { 524, 0x0, 0x40, false }, { 517, 0x2, 0x22, false },
        { 523, 0x0, 0x20, false }, { 519, 0x0, 0x10, false }, { 527, 0x0, 0x0, false },
    };
    for (const tCase& c : cases) {
        EXPECT_TRUE(window->injectMouse(c.id, 3, 4, c.flagsIn));
        ASSERT_NE(nullptr, client.last("mouse"));
        EXPECT_EQ(static_cast<int>(c.id), client.last("mouse")->a);
        EXPECT_EQ(c.flagsOut, client.last("mouse")->flags) << c.id;
        EXPECT_EQ(c.capture, window->hasCapture()) << c.id;
    }
    // The last row left no capture, so it is taken again before it is lost. The client hears of
    // the loss as message 0x215.
    window->injectMouse(516, 1, 1, 0);
    window->injectCaptureLost();
    EXPECT_FALSE(window->hasCapture());
    EXPECT_EQ(0x215, client.last("message")->a);
}

TEST_F(nullWindowTest, aMoveAsksForTheCursorAndGetsTheArrowWhenTheClientSetsNone)
{
    std::unique_ptr<PlatformApplication> loop(port->createApplication(nullptr));
    // Kind 4 serves as a marker. When the client answers true the port leaves it alone; when the
    // client answers false the port replaces it with kind 0.
    loop->setCursor(4);
    window->injectMouse(525, 5, 6, 0);
    EXPECT_EQ(4, port->getCursorKind()) << "the client set it";
    client.setsCursor = false;
    window->injectMouse(525, 7, 8, 0);
    EXPECT_EQ(0, port->getCursorKind());
    EXPECT_EQ(7, client.last("setCursor")->a);
}

TEST_F(nullWindowTest, wheelKeysAndCharactersReachTheClient)
{
    window->injectWheel(5, 6, -240, 0x1);
    window->injectKeyDown(0x41, 0x20000000);
    window->injectKeyUp(0x41, 0);
    window->queueChar(u'中');
    window->queueWheel(1, 2, 120, 0);
    port->pumpUntilIdle();
    // The last five calls are wheel, keyDown, keyUp, char and wheel. Asking last for a wheel would
    // find the queued one, so the injected one is read as the fifth from the end.
    EXPECT_EQ(-240, client.calls[client.calls.size() - 5].c);
    EXPECT_EQ(0x41, client.last("keyDown")->a);
    EXPECT_EQ(0x20000000u, client.last("keyDown")->flags);
    EXPECT_EQ(1, client.count("keyUp"));
    EXPECT_EQ(0x4E2D, client.last("char")->a);
    EXPECT_EQ(120, client.last("wheel")->c);
    window->injectFocus(true);
    window->injectFocus(false);
    EXPECT_EQ(1, client.count("setFocus"));
    EXPECT_EQ(1, client.count("killFocus"));
}

TEST_F(nullWindowTest, aPaintDrawsTheDirtyPartAndPresentsOnlyIt)
{
    std::unique_ptr<BitmapPlatformDevice> device(BitmapPlatformDevice::create(64, 48, true));
    ASSERT_NE(nullptr, device);
    Canvas canvas(new gk::Canvas(device->bitmap()));
    canvas.getCanvas()->unref(); // the kelm canvas keeps its own reference
    client.canvas = &canvas;
    uint32_t colour = 0xFF0000FF;
    // Fills the whole canvas whatever the dirty rectangle is, so old colour left on the screen
    // shows that the port presented the dirty part alone. The colour is captured by reference and
    // can change between paints.
    client.onPaint = [&](const RectInt&) { canvas.fillRect(RectInt { 0, 0, 64, 48 }, colour); };

    window->invalidateRect(nullptr);
    window->invalidateRect(nullptr);
    EXPECT_EQ(1, port->pumpUntilIdle()) << "one paint for two invalidations";
    ASSERT_EQ(1, window->getPresentCount());
    EXPECT_EQ((RectInt { 0, 0, 64, 48 }), window->getPresentedRects()[0]);
    EXPECT_EQ(0xFF0000FFu, window->getScreenPixels().getPixel(63, 47));

    colour = 0xFF00FF00;
    // Covers x 8 to 17 and y 4 to 9. Pixel (17, 9) is its last one; (18, 9) and (8, 10) are just
    // beyond it and keep the first colour.
    RectInt part { 8, 4, 10, 6 };
    window->invalidateRect(&part);
    window->update();
    EXPECT_EQ(1, client.count("paint") - 1);
    EXPECT_EQ(8, client.last("paint")->a);
    EXPECT_EQ(0xFF00FF00u, window->getScreenPixels().getPixel(8, 4));
    EXPECT_EQ(0xFF00FF00u, window->getScreenPixels().getPixel(17, 9));
    EXPECT_EQ(0xFF0000FFu, window->getScreenPixels().getPixel(18, 9)) << "outside the dirty part";
    EXPECT_EQ(0xFF0000FFu, window->getScreenPixels().getPixel(8, 10));

    RectInt outside { 100, 100, 5, 5 };
    // Clipped to the 64 by 48 client area this rectangle is empty, so the paint count stays at 2.
    window->invalidateRect(&outside);
    port->pumpUntilIdle();
    EXPECT_EQ(2, window->getPaintCount()) << "nothing to paint outside the client area";
}

TEST_F(nullWindowTest, postedMessagesReachTheWindowUnlessTheApplicationTakesThem)
{
    recordingAppClient app;
    // The application is asked first about both messages, so codes lists both. The one it claims
    // stops there and the window sees just the other, but the pump counts both.
    app.handles = { kPendingMessageCode };
    std::unique_ptr<PlatformApplication> loop(port->createApplication(&app));
    EXPECT_EQ(0, loop->postMessage(handle, PlatformMessage { kPostedMessageCode, 1, 42 }));
    EXPECT_EQ(0, loop->postMessage(handle, PlatformMessage { kPendingMessageCode, 0, 0 }));
    EXPECT_EQ(2, port->pumpUntilIdle());
    ASSERT_EQ(1, client.count("message"));
    EXPECT_EQ(static_cast<int>(kPostedMessageCode), client.last("message")->a);
    EXPECT_EQ(42, client.last("message")->c);
    EXPECT_EQ((std::vector<uint32_t> { kPostedMessageCode, kPendingMessageCode }), app.codes);
}

TEST_F(nullPortTest, tasksOfTheMainThreadQueueRunFromThePump)
{
    int ran = 0;
    runOnMainThread([&]() { ++ran; });
    // This task is not due for a minute, so the pump runs the other one and still goes idle.
    // Checking the wait against 50000 leaves ten seconds for a slow run.
    runOnMainThread([&]() { ++ran; }, 60000);
    EXPECT_EQ(1, port->pumpUntilIdle());
    EXPECT_EQ(1, ran);
    EXPECT_GT(ttaskThread::msUntilMainTask(), 50000);
}

} // namespace
