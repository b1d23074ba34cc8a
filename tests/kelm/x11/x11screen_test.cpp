// Screens and the display scale on a real server: xrdb and xrandr change
// them from outside.

#include <gtest/gtest.h>

#include <cstdlib>

#include "kelm/platform/platformscreen.h"
#include "kelm/platform/screen.h"
#include "x11/x11fixture.h"

using namespace kelm;

namespace {

// The tests change the X server's resources and monitors with command-line clients and check that
// one PlatformScreen, made by the port in SetUp, reports the new state. The screen object is not
// made again after a change, so its answers have to follow the server and the environment. These
// settings belong to the shared server or to the process, so tests that change them also put them
// back.
class x11ScreenTest : public x11test::x11PortTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as port is used on the next line.
        x11PortTest::SetUp();
        screen.reset(port->createScreen());
    }
    int run(const std::vector<std::string>& args, const std::string* input = nullptr)
    {
        int status = x11test::runClient(args, input, nullptr, nullptr);
        // A round trip after the client has ended, so that this connection has caught up before
        // the screen is asked.
        XSync(display, False);
        return status;
    }

    std::unique_ptr<PlatformScreen> screen;
};

TEST_F(x11ScreenTest, theScaleIsXftDpiOver96)
{
    // A value inherited from the shell would win over the server's.
    unsetenv("KELM_DPI_SCALE");
    std::string resources = "Xft.dpi: 144\n";
    ASSERT_EQ(0, run({ "xrdb", "-nocpp", "-merge" }, &resources));
    // 144 / 96 = 1.5.
    EXPECT_FLOAT_EQ(1.5f, screen->getDpiScale(0));
    setenv("KELM_DPI_SCALE", "2", 1);
    EXPECT_FLOAT_EQ(2.0f, screen->getDpiScale(0)) << "the environment overrides the server";
    unsetenv("KELM_DPI_SCALE");
    ASSERT_EQ(0, run({ "xrdb", "-remove" }));
    EXPECT_FLOAT_EQ(1.0f, screen->getDpiScale(0)) << "no Xft.dpi: 96 dots per inch";
}

TEST_F(x11ScreenTest, monitorsMadeWithXrandrAreReportedWithTheirRectangles)
{
    // The form is pixels/millimetres for width and height, then the offset; "none" ties the
    // monitor to no output.
    ASSERT_EQ(0, run({ "xrandr", "--setmonitor", "kelmleft", "640/170x1024/270+0+0", "none" }));
    ASSERT_EQ(0, run({ "xrandr", "--setmonitor", "kelmright", "640/170x1024/270+640+0", "none" }));
    int count = screen->getMonitorCount();
    std::vector<RectInt> rects;
    for (int i = 0; i < count; ++i)
        rects.push_back(screen->getMonitorRect(i));
    // The monitors are removed before the first ASSERT, which could leave the test early and keep
    // them on the server for later tests.
    run({ "xrandr", "--delmonitor", "kelmleft" });
    run({ "xrandr", "--delmonitor", "kelmright" });
    ASSERT_GE(count, 2);
    EXPECT_EQ((RectInt { 0, 0, 640, 1024 }), rects[0]);
    EXPECT_EQ((RectInt { 640, 0, 640, 1024 }), rects[1]);
    EXPECT_EQ(RectInt(), screen->getMonitorRect(-1));
    // Valid indexes end at count - 1, so both -1 and the count itself give an empty rectangle.
    EXPECT_EQ(RectInt(), screen->getMonitorRect(screen->getMonitorCount()));
    EXPECT_EQ(RectInt(), screen->getMonitorWorkArea(-1));
}

TEST_F(x11ScreenTest, withoutAWindowManagerTheWorkAreaIsTheMonitor)
{
    int width = DisplayWidth(display, DefaultScreen(display));
    int height = DisplayHeight(display, DefaultScreen(display));
    EXPECT_EQ((RectInt { 0, 0, width, height }), screen->getPrimaryScreenRect());
    EXPECT_EQ(width, screen->getScreenWidth(0));
    EXPECT_EQ(height, screen->getScreenHeight(0));
    // Handle 0 stands for no window and gives the whole screen here.
    EXPECT_EQ((RectInt { 0, 0, width, height }), screen->getWindowWorkArea(0));
    porttest::recordingWindowClient client;
    PlatformWindow_X11* window = makeWindow(client, RectInt { 20, 20, 100, 100 });
    EXPECT_EQ((RectInt { 0, 0, width, height }), screen->getWindowMonitorRect(window->getHandle()));
}

TEST_F(x11ScreenTest, theScreenObjectIsMadeOnceFromTheInstalledPort)
{
    ASSERT_NE(nullptr, kelm::Screen::instance());
    EXPECT_EQ(kelm::Screen::instance(), kelm::Screen::instance());
    EXPECT_NE(nullptr, kelm::Screen::instance()->getPlatformScreen());
    EXPECT_EQ(port, PlatformPort_X11::instance());
}

} // namespace
