// Controls in a framework window on the X server, driven by xdotool through
// XTest: a held hot key clicks its button once, and a click on a tab shows
// its page.

#include "x11fixture.h"

#include <chrono>
#include <string>
#include <vector>
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/controltags.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"

using kelm::Application;
using kelm::Button;
using kelm::PageGroup;
using kelm::PointInt;
using kelm::PushButton;
using kelm::RectInt;
using kelm::ResContext;
using kelm::TabBar;
using kelm::View;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

class x11ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = kelm::PlatformPort_X11::instance();
        ASSERT_NE(nullptr, port->display())
            << "no X display: these tests need $DISPLAY (./build.sh test starts Xvfb for them)";
        kelm::PlatformPort::setInstance(port);
        app = new Application();
        kelm::registerControlTags();
        kelm::Resources* builtin = kelm::Resources::builtinResources();
        context = kelm::ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
        window = new kelm::Window(nullptr, 0, context);
        window->addRef();
    }
    void TearDown() override
    {
        if (window) {
            window->close(true);
            pumpFor(50);
            window->release();
        }
        delete app;
        kelm::PlatformPort::setInstance(nullptr);
    }
    void show(int width, int height)
    {
        window->setSize(width, height);
        window->show();
        pumpFor(300);
        window->activedWindow();
        pumpFor(100);
    }
    // Where a point of the window lies on the screen.
    PointInt onScreen(int x, int y)
    {
        Display* display = port->display();
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, static_cast<::Window>(window->getPlatformHandle()), DefaultRootWindow(display),
            x, y, &rootX, &rootY, &child);
        return PointInt { rootX, rootY };
    }
    void pump()
    {
        XSync(port->display(), False);
        while (app->getPlatformApplication()->pumpOneMessage(nullptr)) {
        }
    }
    void pumpFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pump();
            poll(nullptr, 0, 5);
        }
        pump();
    }
    int xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all { "xdotool" };
        all.insert(all.end(), args.begin(), args.end());
        return x11test::runClient(all, nullptr, nullptr, [this]() { pump(); });
    }

    kelm::PlatformPort_X11* port { nullptr };
    Application* app { nullptr };
    ResContext* context { nullptr };
    kelm::Window* window { nullptr };
};

} // namespace

TEST_F(x11ControlsTest, HoldingSpaceClicksItsButtonOnce)
{
    auto* button = new Button(context);
    button->setName("go");
    button->setText(wide("Go"));
    button->setSize(120, 32);
    button->parseHotKeys("space");
    window->addChild(button);
    int clicks = 0;
    button->setOnClickListener([&clicks](View*, kelm::tClickNotifyParams*) { ++clicks; }, "test");
    int keyRecords = 0;
    button->setKeyCallback([&keyRecords](View*, const kelm::tKeyNotifyParams*) { return ++keyRecords > 0; });
    show(300, 200);

    ASSERT_EQ(0, xdotool({ "keydown", "space" }));
    // Past the server's repeat delay (660 ms under Xvfb): X now repeats the
    // key as release and press pairs.
    pumpFor(1500);
    EXPECT_EQ(clicks, 0) << "the click waits for the real release";
    ASSERT_EQ(0, xdotool({ "keyup", "space" }));
    pumpFor(300);
    EXPECT_EQ(clicks, 1);
}

TEST_F(x11ControlsTest, AClickOnATabShowsItsPage)
{
    auto* tabs = new TabBar(context);
    tabs->setName("tabs");
    tabs->setHorizontal();
    tabs->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_FIXED);
    tabs->setHeight(30);
    for (const char* text : { "one", "two", "three" }) {
        auto* tab = new PushButton(context);
        tab->setName(text);
        tab->setText(wide(text));
        tab->setSize(80, 30);
        tabs->addChild(tab);
    }
    auto* pages = new PageGroup(context);
    pages->setName("pages");
    for (int i = 0; i < 3; ++i)
        pages->addChild(new View());
    window->addChild(tabs);
    window->addChild(pages);
    tabs->setPageGroup(pages);
    ASSERT_EQ(pages->getActiveIndex(), 0);
    show(300, 200);

    const RectInt tab = tabs->childAt(2)->getRectInWindow();
    const PointInt point = onScreen(tab.x + tab.width / 2, tab.y + tab.height / 2);
    ASSERT_EQ(0, xdotool({ "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1" }));
    pumpFor(300);
    EXPECT_EQ(tabs->getTabIndex(), 2);
    EXPECT_EQ(pages->getActiveIndex(), 2);
    EXPECT_EQ(pages->childAt(2)->getVisibility(), kelm::VISIBILITY_SHOWN);
    EXPECT_EQ(pages->childAt(0)->getVisibility(), kelm::VISIBILITY_HIDDEN);
}
