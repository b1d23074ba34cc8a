// Controls in a framework window on the X server, driven by xdotool through
// XTest: a held hot key clicks its button once, a click on a tab shows its
// page, dragging a scroll bar's thumb scrolls a list, and the pointer over a
// splitter shows the splitter's cursor.

#include "x11appfixture.h"

#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <string>
#include <vector>
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/controltags.h"
#include "kelm/control/listview.h"
#include "kelm/control/scrollbar.h"
#include "kelm/control/splitter.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/window/application.h"
#include "kelm/view/tviewimpl.h"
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
protected:
    // Moves the pointer to a point of the window through XTest.
    void pointerTo(int x, int y)
    {
        const PointInt point = onScreen(x, y);
        ASSERT_EQ(0, xdotool({ "mousemove", std::to_string(point.x), std::to_string(point.y) }));
        pumpFor(150);
    }
};

// The cursor the server shows now: its size, hot spot and pixels.
struct cursorShot {
    int width { 0 };
    int height { 0 };
    int hotX { 0 };
    int hotY { 0 };
    std::vector<unsigned long> pixels;

    bool operator==(const cursorShot& other) const
    {
        return width == other.width && height == other.height && hotX == other.hotX && hotY == other.hotY
            && pixels == other.pixels;
    }
};

cursorShot currentCursor(Display* display)
{
    cursorShot shot;
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image)
        return shot;
    shot.width = image->width;
    shot.height = image->height;
    shot.hotX = image->xhot;
    shot.hotY = image->yhot;
    shot.pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
    XFree(image);
    return shot;
}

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

TEST_F(x11ControlsTest, DraggingAScrollBarsThumbScrollsAList)
{
    auto* list = new kelm::ListView(context);
    list->setName("list");
    list->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_MATCH_PARENT);
    list->setLayoutWeight(1);
    // Made in code, the list takes only its own class's style: the bar's
    // layout is named here as "viewStyle" names it for layouts.
    list->setAttr("scrollbarMode", "verticalAuto", context);
    list->setAttr("vscrollbar", "@kelm:control/vscrollbar.xml", context);
    list->setItemHeight(30);
    list->setOnCreateItemView([](kelm::ListView*, int) -> View* {
        auto* row = new View();
        row->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_FIXED);
        row->setHeight(30);
        return row;
    });
    list->setItemsCount(200);
    window->addChild(list);
    show(300, 240);

    View* made = list->impl()->vScrollbarView;
    ASSERT_NE(made, nullptr) << "a list taller than its view shows a scroll bar";
    ASSERT_TRUE(made->isKindOf(kelm::CLASSID_SCROLLBAR)) << "the real scroll bar, not a stand-in";
    auto* bar = static_cast<kelm::Scrollbar*>(made);
    ASSERT_EQ(list->getScrollPosition().y, 0);
    const RectInt thumb = bar->getThumb()->getRectInWindow();
    ASSERT_GT(thumb.height, 0);
    const RectInt track = bar->getTrackPanel()->getRectInWindow();

    // Press on the thumb, drag it down in steps as a hand does, release.
    const int x = thumb.x + thumb.width / 2;
    const int y = thumb.y + thumb.height / 2;
    pointerTo(x, y);
    ASSERT_EQ(0, xdotool({ "mousedown", "1" }));
    pumpFor(100);
    const int drag = 60;
    for (int step = 1; step <= 3; ++step)
        pointerTo(x, y + drag * step / 3);
    ASSERT_EQ(0, xdotool({ "mouseup", "1" }));
    pumpFor(300);

    const int scrolled = list->getScrollPosition().y;
    EXPECT_GT(scrolled, 0) << "the list's content moved";
    EXPECT_EQ(scrolled, bar->getPosition()) << "the bar and the list agree";
    // The thumb went the pointer's way, and the list as far in its range.
    const RectInt moved = bar->getThumb()->getRectInWindow();
    EXPECT_NEAR(moved.y - thumb.y, drag, 2);
    const int travel = track.height - thumb.height;
    ASSERT_GT(travel, 0);
    const double expected = double(drag) / travel * double(bar->getMax() - bar->getMin());
    EXPECT_NEAR(scrolled, expected, bar->getMax() / 50.0 + 2);
    EXPECT_GT(list->getFirstVisibleIndex(), 0) << "other items show at the top";

    // Dragging far past the end pins the list at its bottom.
    pointerTo(moved.x + moved.width / 2, moved.y + moved.height / 2);
    ASSERT_EQ(0, xdotool({ "mousedown", "1" }));
    pumpFor(100);
    pointerTo(moved.x + moved.width / 2, track.y + track.height + 200);
    ASSERT_EQ(0, xdotool({ "mouseup", "1" }));
    pumpFor(300);
    EXPECT_EQ(bar->getPosition(), bar->getMax());
    EXPECT_EQ(list->getScrollPosition().y, bar->getMax());
}

TEST_F(x11ControlsTest, ThePointerOverASplitterShowsTheSplittersCursor)
{
    auto* upper = new View();
    upper->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_FIXED);
    upper->setHeight(100);
    auto* splitter = new kelm::Splitter(context);
    splitter->setAlign(0x1);
    splitter->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_FIXED);
    splitter->setHeight(8);
    auto* lower = new View();
    lower->setSizeMode(kelm::tLayoutParam::MODE_MATCH_PARENT, kelm::tLayoutParam::MODE_MATCH_PARENT);
    lower->setLayoutWeight(1);
    window->addChild(upper);
    window->addChild(splitter);
    window->addChild(lower);
    show(300, 240);
    Display* display = port->display();
    int event = 0;
    int error = 0;
    ASSERT_TRUE(XFixesQueryExtension(display, &event, &error)) << "the X server has no XFIXES";

    // What the up-and-down arrows look like on this server: a window of the
    // test's own with that font cursor, under the pointer.
    ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 600, 40, 40, 0, 0, 0);
    Cursor arrows = XCreateFontCursor(display, XC_sb_v_double_arrow);
    XDefineCursor(display, probe, arrows);
    XMapRaised(display, probe);
    XSync(display, False);
    pumpFor(150);
    ASSERT_EQ(0, xdotool({ "mousemove", "620", "620" }));
    pumpFor(150);
    const cursorShot upDown = currentCursor(display);
    XDestroyWindow(display, probe);
    XFreeCursor(display, arrows);
    XSync(display, False);
    ASSERT_GT(upDown.width, 0);

    const RectInt above = upper->getRectInWindow();
    pointerTo(above.x + above.width / 2, above.y + above.height / 2);
    const cursorShot plain = currentCursor(display);
    EXPECT_FALSE(plain == upDown) << "over a plain view the pointer is the arrow";

    const RectInt bar = splitter->getRectInWindow();
    ASSERT_GT(bar.height, 0);
    pointerTo(bar.x + bar.width / 2, bar.y + bar.height / 2);
    EXPECT_TRUE(currentCursor(display) == upDown) << "over the splitter the pointer shows up and down arrows";

    const RectInt below = lower->getRectInWindow();
    pointerTo(below.x + below.width / 2, below.y + below.height / 2);
    EXPECT_TRUE(currentCursor(display) == plain) << "leaving the splitter puts the arrow back";
}
