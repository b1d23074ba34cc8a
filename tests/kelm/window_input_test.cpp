// Input through the null port: scripted presses, moves and releases, clicks
// and the popup menu, drag requests, capture, routing, focus, hover, wheel,
// double clicks, hot keys and the key path.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/window/controlwindow.h"
#include "kelm/view/message.h"
#include "windowfixture.h"

using namespace kelm;

namespace windowtest {

namespace {

// Records what the window is told, in one log shared with the views.
class recordingWindow : public Window {
public:
    std::vector<std::string> log;
    // What onPreBeginDrag answers. True ends the offer at the first view asked; false lets the
    // view's own handler and then its clickable ancestors be asked.
    bool stopDrags { true };
    int dragRequests { 0 };
    // Both points come in the coordinates of the view being asked, and a later request overwrites
    // them, so a test that offers a drag to several views sees the points of the last one.
    PointInt dragPenDown;
    PointInt dragCurrent;
    int64_t lastAux { 0 };
    // The key code for which onPreKeyDown answers true. The default 0 matches none of the keys the
    // tests inject, so keys normally pass on.
    uint32_t consumeKeyInPreHook { 0 };
    View* hoverNew { nullptr };
    View* hoverOld { nullptr };

    bool onPreBeginDrag(View* view, PointInt& current, PointInt& penDown, uint32_t) override
    {
        ++dragRequests;
        dragPenDown = penDown;
        dragCurrent = current;
        log.push_back("drag:" + std::string(view->getName().c_str()));
        return stopDrags;
    }
    bool onBtnClick(View*, const char* name, const PointInt&, int64_t auxValue, uint32_t) override
    {
        lastAux = auxValue;
        log.push_back("btn:" + std::string(name));
        return false;
    }
    bool onPreKeyDown(uint32_t code, uint32_t) override
    {
        log.push_back("pre:" + std::to_string(code));
        return code == consumeKeyInPreHook;
    }
    void onHoverViewChanged(View* newView, View* oldView) override
    {
        hoverNew = newView;
        hoverOld = oldView;
        log.push_back("hover");
    }
};

// A view that records the messages it handles itself.
class probeView : public View {
public:
    std::vector<uint32_t> seen;
    bool answer { true };
    // The id is recorded before the base class runs, and the base result is dropped in favour of
    // `answer`. With `answer` false the view still does its normal work (pressed state, capture)
    // but tells its parent that it declined, which lets a test separate "was offered" from "took
    // it".
    bool onMessage(Message& message) override
    {
        seen.push_back(message.id);
        View::onMessage(message);
        return answer;
    }
    int countOf(uint32_t id) const
    {
        int n = 0;
        for (uint32_t s : seen)
            n += s == id;
        return n;
    }
};

// A list-like view that clicks with an item index past 2^31.
class wideIndexView : public View {
public:
    int64_t received { 0 };
    // Posts its own click instead of leaving that to the default path, so that it can choose the
    // auxiliary value. The message names this view by id, and the result is true when postMessage
    // answers 0.
    bool onClickBefore(uint32_t keyFlags, int x, int y) override
    {
        Message message(MSG_CLICK, x, y);
        message.flags = MSGFLAG_PATH;
        message.viewId = static_cast<uint32_t>(getId());
        message.params[2] = keyFlags;
        message.params[3] = (int64_t { 1 } << 32) + 5;
        // 2^32 + 5 has bits set above and below the 32-bit border: a cut to 32 bits anywhere on
        // the way would arrive as 5, not as 4294967301.
        return postMessage(message) == 0;
    }
    bool onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags) override
    {
        // Keeps the value as it reached the view, then lets the base class carry on, which is how
        // the same value also gets to the window's onBtnClick.
        received = auxValue;
        return View::onClick(point, auxValue, keyFlags);
    }
};

// Name, clickability and rect are set before addChild, so the parent never holds a half-configured
// view. The returned pointer is borrowed: a test that removes the view and still needs it must
// take its own reference first.
template <typename T = View>
T* addView(View* parent, const char* name, RectInt rect, bool clickable = true)
{
    T* view = new T();
    view->setName(name);
    view->setClickable(clickable);
    view->setRect(rect);
    parent->addChild(view);
    return view;
}

// Works on the current state set and writes it back, so states the view already has are kept.
void setFocusable(View* view)
{
    view->setControlStates(setControlState(view->getControlStates(), STATE_FOCUSABLE, true));
}

} // namespace

// The common ground of the input tests: SetUp builds the window and its board but shows nothing. A
// test adds its views, calls show(), injects input through the platform window and pumps the port
// when it expects posted work such as clicks. Input has to come after show(), as there is no
// platform window to inject into before it.
class windowInputTest : public windowTest {
protected:
    void SetUp() override
    {
        windowTest::SetUp();
        rec = new recordingWindow();
        rec->setName("win");
        // The window stacks its children; the views of a test sit where
        // their rects say on a board that fills it.
        board = new View();
        board->setName("board");
        // As the board covers the window from 0,0, a rect given to one of its children reads
        // directly as window coordinates: a press at 60,60 on a view at 50,50 lands at 10,10
        // inside it.
        board->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_MATCH_PARENT);
        rec->addChild(board);
    }
    // Shows the window after the test built its views.
    void show() { showWindow(400, 300, rec); }
    // The id and the flags belong together: for the right button both have to be passed, or the
    // message would name one button and the flags another.
    void press(int x, int y, uint32_t id = MSG_MOUSE_DOWN_LEFT, uint32_t flags = KEYFLAG_LEFT)
    {
        platformWindow()->injectMouse(id, x, y, flags);
    }
    // The default is a move with the left button held, as in a drag. Hover tests pass 0 for a move
    // with no button down.
    void move(int x, int y, uint32_t flags = KEYFLAG_LEFT) { platformWindow()->injectMouse(MSG_MOUSE_MOVED, x, y, flags); }
    void release(int x, int y, uint32_t id = MSG_MOUSE_UP_LEFT, uint32_t flags = 0)
    {
        platformWindow()->injectMouse(id, x, y, flags);
    }
    // Writes to the window's log rather than a counter of its own, so that the order against the
    // window's "btn:" entries can be checked. `what` is captured as a pointer and must outlive the
    // listener; the tests pass string literals.
    void clickListener(View* view, const char* what)
    {
        view->setOnClickListener(
            [this, what](View*, tClickNotifyParams*) { rec->log.push_back(std::string("vc:") + what); }, "test");
    }
    int count(const std::string& entry) const
    {
        int n = 0;
        for (const std::string& e : rec->log)
            n += e == entry;
        return n;
    }

    recordingWindow* rec { nullptr };
    View* board { nullptr };
};

TEST_F(windowInputTest, childrenTakeTheirRectsFromTheWindowsLayout)
{
    View* a = addView(board, "a", { 10, 20, 100, 50 });
    show();
    EXPECT_EQ(a->getRect(), (RectInt { 10, 20, 100, 50 }));
    EXPECT_EQ(rec->getRect().width, 400);
}

// The cases 3,4 and 4,4 pin down how the distance is measured. 3,4 is exactly 5 pixels away (9 +
// 16 = 25) and asks nothing, so the two offsets are not simply added; 4,4 is about 5.7 away (16 +
// 16 = 32) and does ask, so it is not the larger offset that counts either.
TEST_F(windowInputTest, aDragIsRequestedBeyondFivePixelsOncePerPressAndTheClickStillFollows)
{
    struct dragCase {
        int dx;
        int dy;
        int requests;
    } cases[] = { { 5, 0, 0 }, { 3, 4, 0 }, { 0, -5, 0 }, { 6, 0, 1 }, { 4, 4, 1 } };
    View* button = addView(board, "button", { 50, 50, 100, 100 });
    clickListener(button, "button");
    show();
    for (const dragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << c.dx << "," << c.dy);
        rec->log.clear();
        rec->dragRequests = 0;
        press(60, 60);
        move(60 + c.dx, 60 + c.dy);
        EXPECT_EQ(rec->dragRequests, c.requests);
        if (c.requests) {
            // Window point 60,60 less the button's origin 50,50.
            EXPECT_EQ(rec->dragPenDown, (PointInt { 10, 10 }));
            EXPECT_EQ(rec->dragCurrent, (PointInt { 10 + c.dx, 10 + c.dy }));
        }
        // This move is at least 20 pixels from the press. It brings the first request in the cases
        // that had none so far, and must not bring a second one in the others.
        move(60 + c.dx + 20, 60 + c.dy);
        EXPECT_EQ(rec->dragRequests, 1) << "at most one request per press";
        // Still inside the button, so the click is due although onPreBeginDrag answered true for
        // the drag.
        release(62, 62);
        port->pumpUntilIdle();
        EXPECT_EQ(count("vc:button"), 1);
    }
}

TEST_F(windowInputTest, aDragNotTakenByTheViewIsOfferedToItsClickableAncestorsInTheirCoordinates)
{
    // With the hook answering false, each candidate in turn gets its chance and leaves a "drag:"
    // entry.
    rec->stopDrags = false;
    View* panel = addView(board, "panel", { 100, 100, 200, 150 });
    View* holder = addView(panel, "holder", { 10, 10, 150, 100 }, false);
    addView(holder, "leaf", { 20, 20, 50, 50 });
    show();
    // The leaf's own onBeginDrag declines, the unclickable holder is skipped,
    // the panel is asked with the points in its coordinates.
    press(135, 135);
    move(155, 135);
    release(155, 135);
    EXPECT_EQ(count("drag:leaf"), 1);
    EXPECT_EQ(count("drag:holder"), 0);
    EXPECT_EQ(count("drag:panel"), 1);
    // These are the panel's points, as it was asked last: 135 - 100 = 35 for the press and 155 -
    // 100 = 55 for the move. In the leaf, whose origin is at 130,130 in the window, the same press
    // is at 5,5.
    EXPECT_EQ(rec->dragPenDown, (PointInt { 35, 35 }));
    EXPECT_EQ(rec->dragCurrent, (PointInt { 55, 35 }));
}

TEST_F(windowInputTest, clickListenersRunOnALaterPumpBeforeTheWindowsClickHandler)
{
    View* button = addView(board, "button", { 50, 50, 100, 100 });
    clickListener(button, "button");
    show();
    press(60, 60);
    release(60, 60);
    EXPECT_TRUE(rec->log.empty()) << "the click is posted, not run inside the release";
    port->pumpUntilIdle();
    ASSERT_EQ(rec->log.size(), 2u);
    EXPECT_EQ(rec->log[0], "vc:button");
    EXPECT_EQ(rec->log[1], "btn:button");
    // A click that sets no auxiliary value of its own carries the id of the clicked view;
    // wideIndexView below shows the other case.
    EXPECT_EQ(rec->lastAux, button->getId());
}

// A view's right and bottom edges are outside it: the button covers 50 to 149 both ways, so 150
// already misses.
TEST_F(windowInputTest, noClickWithoutAReleaseInsideThePressedView)
{
    struct releaseCase {
        const char* what;
        int x;
        int y;
        bool resetCapture;
    } cases[] = {
        { "outside", 300, 60, false },
        { "on the right edge", 150, 60, false },
        { "on the bottom edge", 60, 150, false },
        { "after a capture reset", 60, 60, true },
    };
    View* button = addView(board, "button", { 50, 50, 100, 100 });
    clickListener(button, "button");
    int ups = 0;
    button->addOnMouseUpListener([&ups](View*, tMouseNotifyParams*) { ++ups; }, "ups");
    show();
    for (const releaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        rec->log.clear();
        ups = 0;
        press(60, 60);
        // The release that follows is inside the button, so what stops the click here is the lost
        // capture and not the position.
        if (c.resetCapture)
            rec->releaseCapture(button);
        release(c.x, c.y);
        port->pumpUntilIdle();
        EXPECT_TRUE(rec->log.empty());
        // The button hears of the release in every case: through the capture while it has it, even
        // for a point outside, and by position after the capture reset.
        EXPECT_EQ(ups, 1);
        EXPECT_EQ(rec->getCaptureView(), nullptr);
        EXPECT_FALSE(isControlStateOn(button->getControlStates(), STATE_PRESSED));
    }
}

TEST_F(windowInputTest, theRightButtonOpensThePopupMenuUnlessAClickListenerTookIt)
{
    View* plain = addView(board, "plain", { 10, 10, 100, 100 });
    View* listened = addView(board, "listened", { 200, 10, 100, 100 });
    View* menu = addView(board, "menu", { 0, 0, 80, 60 }, false);
    // The menu is the last child and would lie over the plain view at 30,40. Being hidden, it lets
    // the press through to the view beneath. The popupMenu attributes below refer to it by name.
    menu->hide();
    plain->setAttr("popupMenu", "menu", nullptr);
    listened->setAttr("popupMenu", "menu", nullptr);
    clickListener(listened, "listened");
    show();
    press(210, 20, MSG_MOUSE_DOWN_RIGHT, KEYFLAG_RIGHT);
    release(210, 20, MSG_MOUSE_UP_RIGHT, KEYFLAG_RIGHT);
    port->pumpUntilIdle();
    EXPECT_EQ(count("vc:listened"), 1);
    // The listener took the right click, so the menu stays away although the view names one.
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
    press(30, 40, MSG_MOUSE_DOWN_RIGHT, KEYFLAG_RIGHT);
    release(30, 40, MSG_MOUSE_UP_RIGHT, KEYFLAG_RIGHT);
    port->pumpUntilIdle();
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN);
    // The menu is placed at the window point 30,40. Inside the plain view, whose origin is 10,10,
    // the same point would be 20,30.
    EXPECT_EQ(menu->getLeftParam().value, 30);
    EXPECT_EQ(menu->getTopParam().value, 40);
    // Opening the menu does not use up the click: the window's handler still gets it.
    EXPECT_EQ(count("btn:plain"), 1);
}

TEST_F(windowInputTest, theAuxiliaryValueOfAClickKeepsAll64Bits)
{
    auto* list = addView<wideIndexView>(board, "list", { 0, 0, 100, 100 });
    show();
    press(10, 10);
    release(10, 10);
    port->pumpUntilIdle();
    EXPECT_EQ(list->received, (int64_t { 1 } << 32) + 5);
    EXPECT_EQ(rec->lastAux, (int64_t { 1 } << 32) + 5);
}

TEST_F(windowInputTest, pressTakesTheCaptureAndMovesGoToTheCapturedViewMapped)
{
    auto* target = addView<probeView>(board, "target", { 100, 100, 50, 50 });
    std::vector<PointInt> moves;
    show();
    press(110, 120);
    EXPECT_EQ(rec->getCaptureView(), target);
    EXPECT_TRUE(platformWindow()->hasCapture());
    EXPECT_TRUE(isControlStateOn(target->getControlStates(), STATE_PRESSED));
    // Drops what the press itself brought, so that the count below covers the move alone.
    target->seen.clear();
    move(10, 10);
    EXPECT_EQ(target->countOf(MSG_MOUSE_MOVED), 1) << "outside the view, still its move";
    // Also outside the view. The release must end both the capture and the pressed state wherever
    // the pointer is.
    release(10, 10);
    EXPECT_EQ(rec->getCaptureView(), nullptr);
    EXPECT_FALSE(isControlStateOn(target->getControlStates(), STATE_PRESSED));
}

TEST_F(windowInputTest, routingMissesEdgesAndNegativePointsAndOffersOnlyTheTopmostChild)
{
    auto* lower = addView<probeView>(board, "lower", { 0, 0, 100, 100 });
    auto* upper = addView<probeView>(board, "upper", { 50, 50, 100, 100 });
    // A view that declines is the interesting case: the lower view must still not be offered the
    // message.
    upper->answer = false;
    show();
    struct pointCase {
        int x;
        int y;
        int lowerSees;
        int upperSees;
    } cases[] = {
        { 10, 10, 1, 0 },    // only the lower one is there
        { 60, 60, 0, 1 },    // both: only the later (upper) one, though it declines
        { 100, 60, 0, 1 },   // the lower one's right edge
        { 150, 60, 0, 0 },   // the upper one's right edge
        { 60, 150, 0, 0 },   // the upper one's bottom edge
        { -1, 10, 0, 0 },    // negative
    };
    for (const pointCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        lower->seen.clear();
        upper->seen.clear();
        // Goes straight into the window's onMessage, which keeps the platform's handling out and
        // leaves plain routing by position.
        Message message(MSG_MOUSE_MOVED, c.x, c.y);
        rec->onMessage(message);
        EXPECT_EQ(lower->countOf(MSG_MOUSE_MOVED), c.lowerSees);
        EXPECT_EQ(upper->countOf(MSG_MOUSE_MOVED), c.upperSees);
    }
}

TEST_F(windowInputTest, flagOneKeepsAMessageFromTheChildrenAndCaptureKeepsAllButDrops)
{
    View* outer = addView(board, "outer", { 0, 0, 200, 200 });
    auto* inner = addView<probeView>(outer, "inner", { 10, 10, 50, 50 });
    show();
    Message own(MSG_MOUSE_MOVED, 20, 20);
    // The point 20,20 lies inside the inner view, so without the flag the message would be passed
    // down to it.
    own.flags = MSGFLAG_NO_CHILDREN;
    outer->onMessage(own);
    EXPECT_EQ(inner->countOf(MSG_MOUSE_MOVED), 0);
    // With the capture on the outer view, an ordinary move stays there although the inner one is
    // under the point. The other three ids in the loop below are still passed down by position.
    rec->setCapture(outer);
    for (uint32_t id : { uint32_t { MSG_MOUSE_MOVED }, uint32_t { 535 }, uint32_t { 538 }, uint32_t { 539 } }) {
        Message message(id, 20, 20);
        outer->onMessage(message);
    }
    EXPECT_EQ(inner->countOf(MSG_MOUSE_MOVED), 0);
    EXPECT_EQ(inner->countOf(535), 1);
    EXPECT_EQ(inner->countOf(538), 1);
    EXPECT_EQ(inner->countOf(539), 1);
    // The capture was set by hand and no release message will end it, so the test gives it back.
    rec->releaseCapture(outer);
}

TEST_F(windowInputTest, aFocusableContainerTakesTheFocusOnAChildsPressUnlessTheFocusIsInside)
{
    View* container = addView(board, "container", { 0, 0, 200, 200 });
    setFocusable(container);
    View* plain = addView(container, "plain", { 10, 10, 50, 50 });
    View* focusable = addView(container, "focusable", { 100, 10, 50, 50 });
    setFocusable(focusable);
    show();
    press(20, 20);
    release(20, 20);
    // The pressed view cannot take the focus, so it goes to the nearest ancestor that can.
    EXPECT_EQ(rec->getFocusView(), container);
    EXPECT_TRUE(isControlStateOn(container->getControlStates(), STATE_FOCUSED));
    press(110, 20);
    release(110, 20);
    // A focusable view that is pressed takes the focus itself, even from its own container.
    EXPECT_EQ(rec->getFocusView(), focusable);
    EXPECT_FALSE(isControlStateOn(container->getControlStates(), STATE_FOCUSED));
    press(20, 20);
    release(20, 20);
    EXPECT_EQ(rec->getFocusView(), focusable) << "the focus was inside the container already";
    (void)plain;
    // Lets the clicks posted by the three releases run before the fixture is taken down.
    port->pumpUntilIdle();
}

TEST_F(windowInputTest, hoverMovesFromChildToChildAndLeavesWithTheWindow)
{
    // Starts at x 20 rather than 0, so that a mapped point can be told from an unmapped one in the
    // events below.
    View* a = addView(board, "a", { 20, 0, 80, 100 });
    View* b = addView(board, "b", { 100, 0, 100, 100 });
    std::vector<std::string> events;
    for (View* v : { a, b }) {
        v->addOnMouseInListener([&events](View* view, tMouseNotifyParams*) {
            events.push_back(std::string("in:") + view->getName().c_str());
        }, "t");
        v->addOnMouseOutListener([&events](View* view, tMouseNotifyParams* p) {
            events.push_back(std::string("out:") + view->getName().c_str() + "@" + std::to_string(p->x));
        }, "t");
    }
    show();
    move(50, 50, 0);
    move(150, 50, 0);
    EXPECT_EQ(rec->hoverNew, b);
    EXPECT_EQ(rec->hoverOld, a);
    EXPECT_EQ(rec->getHoverView(), b);
    // The same point again: staying within b must add no event.
    move(150, 50, 0);
    platformWindow()->injectMouse(MSG_MOUSE_LEAVE_WINDOW, 500, 50, 0);
    EXPECT_EQ(rec->getHoverViewId(), -1);
    // The new view hears "in" before the old one hears "out". The move to 150 reaches a as 150 -
    // 20 = 130, while leaving the window hands b the reported 500 as it is, without taking off b's
    // origin of 100.
    const std::vector<std::string> expected { "in:a", "in:b", "out:a@130", "out:b@500" };
    EXPECT_EQ(events, expected);
}

// The row lies at 350 to 369 in the list's content. Scrolled by 300 it shows at 50 to 69, so
// window y 20 (content 320) hits the bare list and y 60 (content 360) hits the row.
TEST_F(windowInputTest, aScrolledViewIsHoveredWhereItShows)
{
    View* list = addView(board, "list", { 0, 0, 200, 100 });
    addView(list, "row", { 0, 350, 200, 20 });
    show();
    list->setScrollY(300);
    // setScrollY takes the position as given: the content ends at 370, so a stop at its end would
    // have left 270.
    ASSERT_EQ(list->getScrollPosition().y, 300);
    move(100, 20, 0);
    EXPECT_EQ(rec->getHoverView(), list);
    EXPECT_TRUE(isControlStateOn(list->getControlStates(), STATE_HOVERED));
    move(100, 60, 0);
    ASSERT_NE(rec->getHoverView(), nullptr);
    EXPECT_STREQ(rec->getHoverView()->getName().c_str(), "row");
}

TEST_F(windowInputTest, removingTheHoveredOrFocusedViewMovesHoverAndFocusAway)
{
    View* container = addView(board, "container", { 0, 0, 200, 200 });
    setFocusable(container);
    View* leaf = addView(container, "leaf", { 10, 10, 50, 50 });
    setFocusable(leaf);
    int outs = 0;
    // Counts only an "out" at -1,-1, the point used when the view goes away and no pointer move
    // caused it.
    leaf->addOnMouseOutListener([&outs](View*, tMouseNotifyParams* p) { outs += p->x == -1 && p->y == -1; }, "t");
    show();
    move(20, 20, 0);
    rec->setFocusView(leaf);
    // Removing a child gives up the parent's hold on it. This reference keeps the leaf alive until
    // the release() at the end.
    leaf->addRef();
    container->removeChild(leaf);
    // The focus climbs to the nearest focusable ancestor, here the container, while the hover is
    // simply cleared (-1).
    EXPECT_EQ(rec->getFocusView(), container);
    EXPECT_EQ(rec->getHoverViewId(), -1);
    EXPECT_EQ(outs, 1);
    leaf->release();
}

TEST_F(windowInputTest, theWheelScrollsWithinTheContentAndAWheelListListenerBlocksIt)
{
    View* scroller = addView(board, "scroller", { 0, 0, 100, 100 });
    scroller->impl()->scrollable = true;
    addView(scroller, "content", { 0, 0, 100, 300 });
    View* listened = addView(board, "listened", { 200, 0, 100, 100 });
    listened->impl()->scrollable = true;
    addView(listened, "content", { 0, 0, 100, 300 });
    // Registering and unregistering at once leaves the view with a wheel list that exists but is
    // empty, which is the state under test.
    listened->registerNotify("vwl", [](View*, int64_t) {}, "t");
    listened->unregisterNotifyById("vwl", "t");
    show();
    struct wheelCase {
        int delta;
        int scrollY;
    } cases[] = { { -120, 120 }, { -120, 200 }, { 50, 150 }, { 1000, 0 } };
    // Each case goes on from the position the one before left. The range is 0 to 300 - 100 = 200:
    // 0 + 120 = 120, then 240 is held at 200, then 200 - 50 = 150, then 150 - 1000 is held at 0.
    for (const wheelCase& c : cases) {
        SCOPED_TRACE(c.delta);
        platformWindow()->injectWheel(50, 50, c.delta, 0);
        port->pumpUntilIdle();
        EXPECT_EQ(scroller->getScrollPosition().y, c.scrollY);
    }
    // The wheel counts as handled though nothing moved.
    EXPECT_TRUE(platformWindow()->injectWheel(250, 50, -120, 0));
    EXPECT_EQ(listened->getScrollPosition().y, 0) << "an emptied wheel list still blocks scrolling";
}

TEST_F(windowInputTest, doubleClicksReachOnlyClickableDoubleClickableViews)
{
    struct flagCase {
        bool clickable;
        bool doubleClickable;
        int doubleClicks;
    } cases[] = { { true, true, 1 }, { true, false, 0 }, { false, true, 0 }, { false, false, 0 } };
    show();
    for (const flagCase& c : cases) {
        View* view = addView(board, "dbl", { 0, 0, 100, 100 }, c.clickable);
        view->impl()->doubleClickable = c.doubleClickable;
        int doubleClicks = 0;
        view->setOnDoubleClickListener([&doubleClicks](View*, tClickNotifyParams*) { ++doubleClicks; }, "t");
        // Both flags are set once more after the listener is registered, so that the case runs
        // with exactly its own flags whatever the registering did to them.
        view->setClickable(c.clickable);
        view->impl()->doubleClickable = c.doubleClickable;
        // The view was added after show(), so a pump is needed for its layout before a message can
        // be routed to it by position.
        port->pumpUntilIdle();
        Message message(MSG_MOUSE_DBLCLICK_LEFT, 10, 10);
        message.params[2] = KEYFLAG_LEFT;
        rec->onMessage(message);
        EXPECT_EQ(doubleClicks, c.doubleClicks) << c.clickable << c.doubleClickable;
        rec->removeChild(view);
        port->pumpUntilIdle();
    }
}

// A hot key is known by its code together with its modifiers; registering the pair again replaces
// the handler instead of adding one.
TEST_F(windowInputTest, aHotKeyRegisteredTwiceKeepsTheSecondHandlerAndSeesDownAndUp)
{
    show();
    int first = 0;
    std::vector<int> second;
    rec->registerHotKey(46, 1, [&first](View*, const tKeyNotifyParams*) { ++first; return true; });
    rec->registerHotKey(46, 1, [&second](View*, const tKeyNotifyParams* key) {
        second.push_back(key->down);
        return true;
    });
    platformWindow()->injectKeyDown(46, kKeyDataCtrl);
    platformWindow()->injectKeyUp(46, kKeyDataCtrl);
    // Same key without the modifier: no match, so `second` stays at one down and one up.
    platformWindow()->injectKeyDown(46, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, (std::vector<int> { 1, 0 }));
    rec->unregisterHotKey(46, 1);
    platformWindow()->injectKeyDown(46, kKeyDataCtrl);
    EXPECT_EQ(second.size(), 2u);
}

TEST_F(windowInputTest, aKeyGoesToPreHooksHotKeysFocusAncestorsThenTheFocusView)
{
    View* outer = addView(board, "outer", { 0, 0, 200, 200 });
    View* inner = addView(outer, "inner", { 0, 0, 100, 100 });
    View* focus = addView(inner, "focus", { 0, 0, 50, 50 });
    setFocusable(focus);
    std::vector<std::string>& log = rec->log;
    // Captured by reference in the callbacks, so switching it later changes what the inner view
    // answers without setting the callbacks again.
    bool innerTakes = false;
    for (View* v : { outer, inner, focus }) {
        v->setKeyCallback([&log, &innerTakes, inner](View* view, const tKeyNotifyParams*) {
            log.push_back(std::string("key:") + view->getName().c_str());
            return view == inner && innerTakes;
        });
    }
    // Answers false, so the key must travel on to the views after the hot key has seen it.
    rec->registerHotKey(65, 0, [&log](View*, const tKeyNotifyParams*) {
        log.push_back("hot");
        return false;
    });
    show();
    rec->setFocusView(focus);
    platformWindow()->injectKeyDown(65, 0);
    // Among the ancestors the nearest one is asked first, and the focus view comes last, after all
    // of its ancestors have declined.
    const std::vector<std::string> order { "pre:65", "hot", "key:inner", "key:outer", "key:focus" };
    EXPECT_EQ(log, order);
    log.clear();
    innerTakes = true;
    EXPECT_TRUE(platformWindow()->injectKeyDown(66, 0));
    // No hot key is registered for 66, and once the inner view takes the key neither the outer nor
    // the focus view is asked.
    EXPECT_EQ(log, (std::vector<std::string> { "pre:66", "key:inner" }));
    log.clear();
    rec->consumeKeyInPreHook = 67;
    EXPECT_TRUE(platformWindow()->injectKeyDown(67, 0));
    EXPECT_EQ(log, (std::vector<std::string> { "pre:67" }));
}

TEST_F(windowInputTest, arrowsMoveTheFocusAlongTheWindowsOrderAndWrap)
{
    View* first = addView(board, "first", { 0, 0, 50, 50 });
    View* second = addView(board, "second", { 60, 0, 50, 50 });
    setFocusable(first);
    setFocusable(second);
    show();
    rec->setFocusView(first);
    struct arrowCase {
        uint32_t key;
        uint32_t keyData;
        View* focus;
    } cases[] = {
        { 37, kKeyDataCtrl, first },   // a modifier held: the focus stays
        { 37, 0, second },             // nothing before the first: the last
        { 40, 0, first },              // nothing after the last: the first
        { 39, 0, second },
    };
    // The focus carries over from case to case: 37 steps back from first and wraps to second, 40
    // steps on from second and wraps to first, 39 steps on to second.
    for (const arrowCase& c : cases) {
        // The injected key reports false even when it moved the focus.
        EXPECT_FALSE(platformWindow()->injectKeyDown(c.key, c.keyData));
        EXPECT_EQ(rec->getFocusView(), c.focus) << c.key;
    }
}

TEST_F(windowInputTest, gestureMessagesOfTheMouseModelReachTheViewAsMessages)
{
    View* view = new View();
    view->setName("dbl");
    view->setClickable(true);
    view->impl()->doubleClickable = true;
    view->setRect({ 0, 0, 100, 100 });
    board->addChild(view);
    int doubleClicks = 0;
    view->setOnDoubleClickListener([&doubleClicks](View*, tClickNotifyParams*) { ++doubleClicks; }, "t");
    show();
    // The double click below has to be recognised from two plain press and release pairs. No
    // double click message is injected, so without the model nothing would count them.
    ASSERT_NE(view->impl()->mouseModel, nullptr);
    press(10, 10);
    release(10, 10);
    // One pixel beside the first press: a small shift must not break the double click.
    press(11, 10);
    release(11, 10);
    port->pumpUntilIdle();
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(windowInputTest, aViewIdWithoutThePathFlagGoesStraightToThatView)
{
    auto* target = addView<probeView>(board, "target", { 0, 0, 50, 50 });
    auto* other = addView<probeView>(board, "other", { 100, 0, 50, 50 });
    show();
    // An id with no position of its own, so the view id is all that can bring it to the target.
    Message direct(9100);
    direct.viewId = static_cast<uint32_t>(target->getId());
    EXPECT_TRUE(rec->onMessage(direct));
    EXPECT_EQ(target->countOf(9100), 1);
    // Gone or unknown: handled by id as if no view were named.
    Message stray(MSG_MOUSE_MOVED, 120, 10);
    // No view has this id, so the point decides: 120,10 lies in `other`, which covers x 100 to
    // 149.
    stray.viewId = 99999;
    rec->onMessage(stray);
    EXPECT_EQ(other->countOf(MSG_MOUSE_MOVED), 1);
}

TEST_F(windowInputTest, aControlWindowsViewsBelongToItsOwnersWindow)
{
    show();
    auto* popup = new ControlWindow(rec);
    // The popup is never shown, so this reference is the test's own hold on it, given back by
    // release() below.
    popup->addRef();
    View* item = new View();
    popup->addChild(item);
    // Asking a view for its window passes over the popup and yields the window that owns it.
    EXPECT_EQ(item->getWindow(), rec);
    EXPECT_EQ(popup->getKind(), Window::KIND_POPUP);
    EXPECT_TRUE(popup->isKindOf(CLASSID_WINDOW));
    popup->release();
}

} // namespace windowtest
