// The scroll bar from the built-in layouts, headless on a hand-moved clock:
// range and position, the thumb's size and place, paging with its repeat,
// thumb drags, arrows, and the bar views get from the view core.

#include <gtest/gtest.h>

#include <vector>
#include "controltestsupport.h"
#include "fakeuiqueue.h"
#include "kelm/control/controltags.h"
#include "kelm/control/listview.h"
#include "kelm/control/scrollbar.h"
#include "kelm/view/viewhooks.h"
#include "kelmlog.h"
#include "viewtestsupport.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

constexpr int kArrow = 16;   // ?scrollbarSize at scale 1
// Chosen so that a page of 10 over a range of 100 gives one pixel per unit: the thumb is 110 * 10
// / (10 + 100) = 10 px, and the other 100 px of travel stand for 100 positions.
constexpr int kTrack = 110;

// A vertical bar whose track is 110 px, the thumb without its minimum size.
struct verticalBar {
    held<Scrollbar> bar { builtinContext(), "@kelm:control/vscrollbar.xml" };

    verticalBar(int64_t page, int64_t min, int64_t max)
    {
        // Must come before the layout pass. A minimum height could stretch a 10 px thumb and break
        // the pixel-per-unit scale the tests count on.
        bar->getThumb()->impl()->minheight = 0;
        bar->setParams(page, min, max);
        pass();
    }
    // The full height is 110 + 2 * 16 = 142, which leaves 110 px for the track between the two
    // arrows.
    void pass() { runPass(bar.get(), 16, kTrack + 2 * kArrow); }
    // Gives the thumb's top in the bar's own coordinates, track scrolling included. At position 0
    // it is 16, just below the upper arrow.
    int thumbTop() const
    {
        View* thumb = bar->getThumb();
        return View::mapPointToAncestor(thumb, bar.get(), 0, 0).y;
    }
    // Hands the message straight to the bar, so no window is needed. The y is in bar coordinates,
    // and x = 8 is the middle of the 16 px width.
    void mouse(uint32_t id, int y)
    {
        Message message(id, 8, y);
        bar->onMessage(message);
    }
};

} // namespace

TEST(Scrollbar, ItIsMadeFromItsLayoutWithItsParts)
{
    for (const char* layout : { "@kelm:control/vscrollbar.xml", "@kelm:control/hscrollbar.xml" }) {
        held<Scrollbar> bar(builtinContext(), layout);
        for (const char* part : { "up", "down", "thumb", "trackPanel", "floatThumb", "corner" })
            EXPECT_NE(bar->getPart(part), nullptr) << layout << " " << part;
        // Index 14 is the first letter after "@kelm:control/", either 'v' or 'h'.
        EXPECT_EQ(bar->isHorizontal(), layout[14] == 'h') << layout;
        EXPECT_TRUE(bar->isClickable());
        EXPECT_NE(ScrollbarControl::of(bar.get()), nullptr);
    }
}

TEST(Scrollbar, PositionsOutsideTheRangeAreClampedAndLogged)
{
    held<Scrollbar> bar(builtinContext());
    bar->setParams(10, 0, 100);
    kelmtest::traceCapture log("scrollbar");
    int told = 0;
    bar->setOnPositionChanged([&told](View*) { ++told; });
    bar->setPosition(150, true, true);
    EXPECT_EQ(bar->getPosition(), 100);
    EXPECT_TRUE(log.contains("setPosition():over rang:max:100,val:150"));
    // The position does change here, from 100 to 0, but the last argument is false, so the
    // callback stays silent and the count below is still 1.
    bar->setPosition(-3, true, false);
    EXPECT_EQ(bar->getPosition(), 0);
    EXPECT_TRUE(log.contains("setPosition():over rang:min:0,val:-3"));
    EXPECT_EQ(told, 1);
    // The last argument asks for the callback again, but 0 to 0 is no change.
    bar->setPosition(0, true, true);
    EXPECT_EQ(told, 1) << "an unchanged position tells nobody";
}

TEST(Scrollbar, NewParamsClampThePositionWithoutTellingTheOwner)
{
    held<Scrollbar> bar(builtinContext());
    bar->setParams(10, 0, 100);
    bar->setPosition(80, true, false);
    int told = 0;
    bar->setOnPositionChanged([&told](View*) { ++told; });
    // The position of 80 no longer fits and drops to 50. Whoever sets the params changed the range
    // itself, so its callback is not run.
    bar->setParams(10, 0, 50);
    EXPECT_EQ(bar->getPosition(), 50);
    EXPECT_EQ(told, 0);
}

TEST(Scrollbar, TheThumbIsThePagesShareOfTheTrack)
{
    // The size is track * page / (page + max - min). For 55 over 0..55 that is 110 * 55 / 110 =
    // 55. The range -10..90 is 100 long, just like 0..100, so only the length counts. For -5 over
    // 0..2 the sum is -3, and the thumb fills the track.
    const struct {
        int64_t page;
        int64_t min;
        int64_t max;
        int expected;
    } cases[] = {
        { 10, 0, 100, 10 },
        { 55, 0, 55, 55 },
        { 110, 0, 0, 110 },
        { 10, -10, 90, 10 },
        // A page and range that are not positive fill the track.
        { 0, 0, 0, kTrack },
        { -5, 0, 2, kTrack },
    };
    for (const auto& c : cases) {
        verticalBar v(c.page, c.min, c.max);
        EXPECT_EQ(v.bar->getThumb()->getMeasuredHeight(), c.expected) << c.page << " " << c.min << ".." << c.max;
        EXPECT_EQ(v.bar->getTrackPanel()->getRect().height, kTrack);
    }
}

TEST(Scrollbar, TheThumbRidesOnTheTracksScrollOffset)
{
    verticalBar v(10, 0, 100);
    const struct {
        int64_t position;
        int offset;
    } cases[] = { { 0, 0 }, { 50, 50 }, { 100, 100 }, { 25, 25 } };
    // The last case goes from 100 back to 25, so the offset is checked in both directions on the
    // same bar.
    for (const auto& c : cases) {
        v.bar->setPosition(c.position, true, false);
        // The thumb is moved by scrolling the panel it lies in, not by placing it. Scrolling by
        // -50 shifts the thumb down by 50, so its top is at 16 + 50 = 66.
        EXPECT_EQ(v.bar->getTrackPanel()->getScrollPosition().y, -c.offset) << c.position;
        EXPECT_EQ(v.thumbTop(), kArrow + c.offset) << c.position;
    }
}

TEST(Scrollbar, ATrackPressPagesThenRepeatsFasterUntilTheThumbReachesThePointer)
{
    // Declared before the bar, so the hand-moved clock is in place when the bar starts its repeat
    // and outlives the bar.
    kelmtest::fakeUiQueue queue;
    verticalBar v(10, 0, 1000);
    std::vector<int64_t> positions;
    v.bar->setOnPositionChanged([&positions](View* bar) { positions.push_back(ScrollbarControl::of(bar)->getPosition()); });
    const int pointer = kArrow + 60;
    v.mouse(MSG_MOUSE_DOWN_LEFT, pointer);
    EXPECT_EQ(positions, (std::vector<int64_t> { 10 }));
    queue.advance(149);
    EXPECT_EQ(positions.size(), 1u) << "the repeat waits 150 ms";
    // This is time for twelve waits of 150 ms, more than the ten repeats expected, so the list
    // also shows that the repeat ends by itself with the button still down.
    queue.advance(150 * 12);
    // The press moves by one page of 10, and each repeat adds a page to the step: 20, 30, 40 and
    // so on. The step stops growing at ten pages, as the last two moves, 450 to 550 and 550 to
    // 650, are both 100.
    const std::vector<int64_t> expected { 10, 30, 60, 100, 150, 210, 280, 360, 450, 550, 650 };
    EXPECT_EQ(positions, expected);
    EXPECT_GE(v.thumbTop() + v.bar->getThumb()->getRect().height, pointer) << "stopped once the thumb got there";
    v.mouse(MSG_MOUSE_UP_LEFT, pointer);

    // The next press starts at one page again, then two.
    positions.clear();
    // The pointer is now near the end of the track, well past the thumb left at 650, so paging
    // goes forward: 650 + 10 = 660, then 660 + 20 = 680.
    v.mouse(MSG_MOUSE_DOWN_LEFT, kArrow + kTrack - 2);
    queue.advance(160);
    EXPECT_EQ(positions, (std::vector<int64_t> { 660, 680 }));
    v.mouse(MSG_MOUSE_UP_LEFT, kArrow + kTrack - 2);
    // Long enough for four more repeats, none of which may come.
    queue.advance(600);
    EXPECT_EQ(positions.size(), 2u) << "the release stops the repeat";
}

TEST(Scrollbar, APressBeforeTheThumbPagesBack)
{
    kelmtest::fakeUiQueue queue;
    verticalBar v(10, 0, 100);
    // Starts at the far end, so that a press 2 px into the track lies before the thumb. The steps
    // grow as they do forward: 100 - 10 = 90, then 90 - 20 = 70.
    v.bar->setPosition(100, true, false);
    v.mouse(MSG_MOUSE_DOWN_LEFT, kArrow + 2);
    EXPECT_EQ(v.bar->getPosition(), 90);
    queue.advance(150);
    EXPECT_EQ(v.bar->getPosition(), 70);
    v.mouse(MSG_MOUSE_UP_LEFT, kArrow + 2);
}

TEST(Scrollbar, DraggingTheThumbPastEitherEndPinsTheRange)
{
    verticalBar v(10, 0, 100);
    // 3 px inside the 10 px thumb, so the press takes hold of the thumb instead of paging the
    // track.
    const int start = v.thumbTop() + 3;
    v.mouse(MSG_MOUSE_DOWN_LEFT, start);
    ASSERT_TRUE(isControlStateOn(v.bar->getThumb()->getControlStates(), STATE_PRESSED));
    // One pixel is one unit here, so 30 px of pointer travel is position 30.
    v.mouse(MSG_MOUSE_MOVED, start + 30);
    EXPECT_EQ(v.bar->getPosition(), 30);
    EXPECT_EQ(v.thumbTop(), kArrow + 30);
    v.mouse(MSG_MOUSE_MOVED, start + 5000);
    EXPECT_EQ(v.bar->getPosition(), 100);
    v.mouse(MSG_MOUSE_MOVED, start - 5000);
    EXPECT_EQ(v.bar->getPosition(), 0);
    EXPECT_EQ(v.thumbTop(), kArrow);
    v.mouse(MSG_MOUSE_UP_LEFT, start);
    EXPECT_FALSE(isControlStateOn(v.bar->getThumb()->getControlStates(), STATE_PRESSED));
    v.mouse(MSG_MOUSE_MOVED, start + 50);
    EXPECT_EQ(v.bar->getPosition(), 0) << "moves after the release drag nothing";
}

TEST(Scrollbar, StepMessagesMoveByTheStep)
{
    held<Scrollbar> bar(builtinContext());
    bar->setParams(10, 0, 100);
    bar->setStep(7);
    // 2 moves forward and 1 moves back. Despite the message's name the distance is the step of 7
    // and not the page of 10: 0, 7, 14, then back to 7.
    Message forward(MSG_SCROLL_PAGE, 2);
    Message back(MSG_SCROLL_PAGE, 1);
    EXPECT_TRUE(bar->onMessage(forward));
    EXPECT_TRUE(bar->onMessage(forward));
    EXPECT_EQ(bar->getPosition(), 14);
    EXPECT_TRUE(bar->onMessage(back));
    EXPECT_EQ(bar->getPosition(), 7);
}

using scrollbarWindowTest = windowtest::windowTest;

TEST_F(scrollbarWindowTest, ScrollableViewsGetTheRealBarAndItsArrowsScroll)
{
    registerControlTags();
    auto* view = new View(builtinContext());
    view->impl()->scrollbarMode = 3;
    view->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_MATCH_PARENT);
    auto* content = new View();
    // 2000 px of content in a window 200 px high has to scroll vertically, while 100 px of width
    // fits in 300.
    content->setSize(100, 2000);
    view->addChild(content);
    Window* window = new Window();
    window->addChild(view);
    showWindow(300, 200, window);
    View* made = view->impl()->vScrollbarView;
    ASSERT_NE(made, nullptr);
    // Must hold before the static_cast below, so a failure ends the test here.
    ASSERT_TRUE(made->isKindOf(CLASSID_SCROLLBAR));
    auto* bar = static_cast<Scrollbar*>(made);
    View* down = bar->getPart("down");
    ASSERT_NE(down, nullptr);
    // Window coordinates are needed because the click goes through the platform window and has to
    // find the arrow by itself.
    const RectInt r = down->getRectInWindow();
    platformWindow()->injectMouse(MSG_MOUSE_DOWN_LEFT, r.x + r.width / 2, r.y + r.height / 2, KEYFLAG_LEFT);
    platformWindow()->injectMouse(MSG_MOUSE_UP_LEFT, r.x + r.width / 2, r.y + r.height / 2, 0);
    // Lets the queued work finish before the scroll position is read.
    port->pumpUntilIdle();
    EXPECT_GT(view->getScrollPosition().y, 0);
    // The arrow's step is left open. What matters is that the view and its bar agree on the
    // position.
    EXPECT_EQ(view->getScrollPosition().y, bar->getPosition());
}

namespace {

// A list made in code with rows of 30 px and a bar when they need one.
ListView* rowsList(ResContext* context)
{
    auto* list = new ListView(context);
    list->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_MATCH_PARENT);
    list->setAttr("scrollbarMode", "verticalAuto", context);
    list->setAttr("vscrollbar", "@kelm:control/vscrollbar.xml", context);
    // Matches the height of the rows made below, so the content is 30 px per row: 200 rows make
    // 6000 px and 3 rows make 90.
    list->setItemHeight(30);
    list->setOnCreateItemView([](ListView*, int) -> View* {
        auto* row = new View();
        // Rows take the full width offered to them, so their right edge shows whether the list
        // kept room for its bar.
        row->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_FIXED);
        row->setHeight(30);
        return row;
    });
    return list;
}

} // namespace

// The rows a list loads once placed decide its bar, however the list was
// filled: before its window shows, once shown, or emptied again.
TEST_F(scrollbarWindowTest, AListMadeInCodeShowsItsBarWhenItsRowsNeedOne)
{
    struct tCase {
        const char* name;
        int before;   // rows set before the window shows, -1 for none
        int after;    // rows set once it shows, -1 for none
        bool bar;
    };
    // In a window 240 px high, 6000 px of rows need a bar and 90 px do not. The last three cases
    // change the count after the first layout, so a bar must also come and go.
    const tCase cases[] = {
        { "filled before it shows", 200, -1, true },
        { "filled once shown", -1, 200, true },
        { "a few rows", 3, -1, false },
        { "emptied once shown", 200, 0, false },
        { "shrunk once shown", 200, 3, false },
        { "grown once shown", 3, 200, true },
    };
    ResContext* context = builtinContext();
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListView* list = rowsList(context);
        if (c.before >= 0)
            list->setItemsCount(c.before);
        Window* window = new Window(nullptr, 0, context);
        window->addChild(list);
        showWindow(300, 240, window);
        // -1 skips the call altogether, while 0 is a real count that empties the list.
        if (c.after >= 0) {
            list->setItemsCount(c.after);
            port->pumpUntilIdle();
        }
        View* made = list->impl()->vScrollbarView;
        // The flag is checked in every case, because the bar view itself may be null when no bar
        // is needed.
        EXPECT_EQ(list->impl()->vScrollbarShown, c.bar);
        if (c.bar) {
            ASSERT_NE(made, nullptr);
            ASSERT_TRUE(made->isKindOf(CLASSID_SCROLLBAR));
            auto* bar = static_cast<Scrollbar*>(made);
            EXPECT_EQ(bar->getVisibility(), VISIBILITY_SHOWN);
            const RectInt area = list->getScrollViewRect();
            EXPECT_EQ(bar->getPageSize(), area.height);
            // 200 fits each case that gets here, as all three with a bar end at 200 rows. The
            // range is the content less the visible part, because the last position shows the
            // final screenful.
            EXPECT_EQ(bar->getMax() - bar->getMin(), 200 * 30 - area.height);
            // The bar stands at the list's right edge, the rows beside it.
            const RectInt barRect = bar->getRectInWindow();
            const RectInt listRect = list->getRectInWindow();
            EXPECT_EQ(barRect.right(), listRect.right() - list->getPaddings().right);
            EXPECT_GT(barRect.height, 100);
            View* row = list->getItemView(list->getFirstVisibleIndex());
            ASSERT_NE(row, nullptr);
            // The rows end where the bar begins, so the bar takes room from them and does not
            // cover them.
            EXPECT_LE(row->getRectInWindow().right(), barRect.x);
        } else if (made) {
            // A bar made while there were 200 rows may stay on as a view, but it must be hidden.
            EXPECT_EQ(made->getVisibility(), VISIBILITY_HIDDEN);
        }
        // Closes the window and drains the queue, so that nothing pending from this case runs into
        // the next.
        closeWindow();
        port->pumpUntilIdle();
    }
}
