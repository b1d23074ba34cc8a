// Controls in a framework window on the X server, driven by xdotool through
// XTest: a held hot key clicks its button once, and a click on a tab shows
// its page.

#include "x11appfixture.h"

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

class x11ControlsTest : public x11test::x11AppTest {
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
