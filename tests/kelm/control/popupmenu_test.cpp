// Popup menus in a window on the null port: rows from layouts and from code,
// separators, check marks and the left-image column, clicks that reach the
// owner window with the item index, the show-before veto, focus loss, and
// sub-menus on a clock moved by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/textview.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/null/platformwindow_null.h"
#include "kelm/resource/resources.h"
#include "kelm/view/tviewbindings.h"
#include "windowfixture.h"
#include "zarn_common/ttaskthread.h"

using namespace kelm;
using namespace controltest;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// The copy into a std::string is made before the temporary UTF-8 string is gone, so the result can
// be kept and compared.
std::string narrow(const TWideString& text)
{
    return text.toUtf8().c_str();
}

// The UI task queue on a clock the test moves by hand.
class manualClock {
public:
    // Puts the test's clock under the main thread's task queue for the life of this object; the
    // destructor takes it out again by setting null.
    manualClock() { ttaskThread::getMainThread()->setClock(&clock); }
    ~manualClock() { ttaskThread::getMainThread()->setClock(nullptr); }
    manualClock(const manualClock&) = delete;
    manualClock& operator=(const manualClock&) = delete;

    // Steps one millisecond at a time and runs the due tasks after each step. A task that starts
    // another timer on the way thus gets its proper start time; one jump of 520 ms would run them
    // all at the final time.
    void advance(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            ++now();
            ttaskThread::getMainThread()->processTasks();
        }
    }

private:
    // Static, because the queue is given a plain function that has no object to read from. The
    // value is not set back between tests, so time never runs backwards within the process.
    static long long& now()
    {
        static long long value = 0;
        return value;
    }
    // The queue reads seconds, while the counter holds milliseconds: after advance(520) from zero
    // this returns 4096.52.
    static double clock() { return 4096.0 + static_cast<double>(now()) / 1000.0; }
};

struct tclick {
    std::string name;
    int64_t index;
};

// The owner: records the clicks that reach its onBtnClick.
class ownerWindow : public Window {
public:
    // Keeps a click if its sender is a popup menu, with the menu's name and the item index that
    // arrives as `auxValue`. A null name is stored as an empty string. Clicks from other views are
    // not recorded, so a test can count entries directly.
    bool onBtnClick(View* view, const char* name, const PointInt& point, int64_t auxValue, uint32_t keyFlags) override
    {
        (void)point;
        (void)keyFlags;
        if (view && view->isKindOf(CLASSID_POPUPMENU))
            clicks.push_back(tclick { name ? name : "", auxValue });
        return false;
    }
    std::vector<tclick> clicks;
};

// A test builds its menus under `owner`, calls show() for the owner window and then open() for the
// menu. The mouse helpers below need an open menu, since they go through its platform window and
// read laid-out row positions.
class popupMenuTest : public windowtest::windowTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first. The manual clock is in place before the owner and its
        // menus exist, so their timers are measured on it from the start.
        windowtest::windowTest::SetUp();
        context = builtinContext();
        clock = std::make_unique<manualClock>();
        owner = new ownerWindow();
    }
    void TearDown() override
    {
        // The task queue lets go of the manual clock before the base fixture takes the window
        // down.
        clock.reset();
        // A window the test never showed is the test's own to free.
        if (!win) {
            // Taking one reference and dropping it again frees a window that nobody else holds.
            owner->addRef();
            owner->release();
        }
        windowtest::windowTest::TearDown();
    }
    // A wrong root tag or broken XML fails the expectation here. It cannot be an ASSERT, because
    // that returns without a value and this function returns the menu.
    PopupMenu* loadMenu(const char* xml)
    {
        Component* component = Component::createFromXmlText(xml, context, nullptr);
        auto* menu = dynamic_cast<PopupMenu*>(component);
        EXPECT_NE(menu, nullptr) << xml;
        owner->addChild(menu, -2);
        return menu;
    }
    PopupMenu* newMenu(const char* name)
    {
        auto* menu = new PopupMenu(context);
        menu->setName(name);
        owner->addChild(menu, -2);
        return menu;
    }
    void show() { showWindow(500, 400, owner); }
    // The order matters: the position is set before the menu is shown, the pump lets the port
    // deliver what showing has queued, and the forced layout gives the rows the rectangles that
    // rowCentre() reads. The default position of 20, 20 is used again when the sub-menu test works
    // out its expected corner.
    void open(PopupMenu* menu, int x = 20, int y = 20)
    {
        menu->setPosition(x, y);
        menu->show();
        port->pumpUntilIdle();
        menu->layoutIfNeeded(true);
    }
    PlatformWindow_Null* platformOf(Window* window)
    {
        // The cast holds because the fixture runs on the null port, whose windows are of this
        // class.
        return static_cast<PlatformWindow_Null*>(window->getPlatformWindow());
    }
    // The middle of a row in its menu's client coordinates.
    PointInt rowCentre(PopupMenu* menu, int index)
    {
        View* row = menu->getListView()->getItemView(index);
        EXPECT_NE(row, nullptr) << index;
        if (!row)
            return PointInt {};
        // The rectangle starts at 0, 0 because the mapping begins in the row's own coordinates;
        // the row's getRect() is relative to its parent, so just its size is taken. A row mapped
        // to x 10 with a width of 100 gives a middle of 60.
        const RectInt r = View::mapRectToAncestor(row, menu, RectInt { 0, 0, row->getRect().width,
            row->getRect().height });
        return PointInt { r.x + r.width / 2, r.y + r.height / 2 };
    }
    // Moves the pointer with no button held, which is what starts the hover timing for sub-menus.
    // The point is in the client coordinates of the menu's own window, not the owner's.
    void move(PopupMenu* menu, const PointInt& at)
    {
        platformOf(menu)->injectMouse(MSG_MOUSE_MOVED, at.x, at.y, 0);
        port->pumpUntilIdle();
    }
    // Moves onto the row before pressing, as a real pointer would. The release carries no button
    // flag, because the button is already up by then. After the release the menu is not touched
    // again, which lets a click handler remove it.
    void click(PopupMenu* menu, int index)
    {
        const PointInt at = rowCentre(menu, index);
        move(menu, at);
        platformOf(menu)->injectMouse(MSG_MOUSE_DOWN_LEFT, at.x, at.y, KEYFLAG_LEFT);
        platformOf(menu)->injectMouse(MSG_MOUSE_UP_LEFT, at.x, at.y, 0);
        port->pumpUntilIdle();
    }
    // Gives the x of the caption's text itself, not of its view, in menu coordinates, so that rows
    // with and without a left image can be compared. A row without a left view gives -1.
    int leftTextX(PopupMenu* menu, int index)
    {
        TextView* left = RichListView::leftViewOf(menu->getListView()->getItemView(index));
        if (!left)
            return -1;
        const RectInt text = left->getTextBoundsRect();
        return View::mapPointToAncestor(left, menu, text.x, text.y).x;
    }

    ResContext* context { nullptr };
    std::unique_ptr<manualClock> clock;
    ownerWindow* owner { nullptr };
};

// Item 0 is the one with a name, item 2 is disabled, and the menu's own name `three` is what the
// owner's clicks must carry.
const char* const kThreeItems = R"(<PopupMenu name="three">
    <Item caption="one" name="first"/>
    <Item caption="two"/>
    <Item caption="three" enable="false"/>
</PopupMenu>)";

} // namespace

// Loads a menu from the package instead of from text in the test, and checks its eight rows, of
// which 1 and 6 are separators.
TEST_F(popupMenuTest, TheEditMenuLoadsItsRowsWithItsSeparators)
{
    Component* component = Component::createComponetFrom("@kelm:control/editPopupMenu.xml", context, nullptr);
    auto* menu = dynamic_cast<PopupMenu*>(component);
    ASSERT_NE(menu, nullptr);
    owner->addChild(menu, -2);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
    EXPECT_EQ(menu->getListView()->getName(), "editPopupMenu.popupMenuView");
    // A name that no item has gives -1 rather than an index.
    EXPECT_EQ(menu->getItemIndex("nothing"), -1);
    PopupMenuListView* list = menu->getListView();
    ASSERT_EQ(list->getItemsCount(), 8);
    // Cut to whole pixels, as the rows' height is: at a density of 1.5 a separator is 4 pixels
    // high.
    const int separatorHeight = static_cast<int>(3 * DisplayMetrics::instance().density);
    for (int i = 0; i < 8; ++i) {
        View* row = list->getItemView(i);
        ASSERT_NE(row, nullptr) << i;
        const bool separator = i == 1 || i == 6;
        TextView* left = RichListView::leftViewOf(row);
        ASSERT_NE(left, nullptr) << i;
        // Compares two truths, so it fails both when a separator shows its caption view and when
        // an ordinary row hides it.
        EXPECT_EQ(left->getVisibility() == VISIBILITY_SHOWN, !separator) << i;
        if (separator) {
            EXPECT_EQ(row->getHeightParam().value, separatorHeight) << i;
            EXPECT_EQ(narrow(menu->getItemCaption(i)), "-");
        } else {
            EXPECT_FALSE(menu->getItemCaption(i).isEmpty()) << i;
            EXPECT_NE(narrow(menu->getItemCaption(i)), "-");
        }
    }
    // The captions are the package's strings, not the references.
    EXPECT_EQ(menu->getItemCaption(0).toUtf8().c_str()[0] == '@', false);
}

TEST_F(popupMenuTest, LayoutItemsComeFirstAndAClickReportsTheItemIndexToTheOwner)
{
    PopupMenu* menu = loadMenu(kThreeItems);
    // 21 items after the three of the layout make 24, and `added 0` lands at index 3.
    for (int i = 0; i < 21; ++i)
        menu->addItem(wide(("added " + std::to_string(i)).c_str()));
    EXPECT_EQ(menu->getListView()->getItemsCount(), 24);
    EXPECT_EQ(narrow(menu->getItemCaption(0)), "one");
    EXPECT_EQ(narrow(menu->getItemCaption(3)), "added 0");
    EXPECT_EQ(menu->getItemIndex("first"), 0);
    show();
    open(menu);
    ASSERT_EQ(menu->getVisibility(), VISIBILITY_SHOWN);
    ASSERT_TRUE(platformOf(menu)->isVisible());
    // Index 3 is the first item added from code. The click must report its place in the whole
    // menu, not its place among the added items.
    click(menu, 3);
    ASSERT_EQ(owner->clicks.size(), 1u);
    EXPECT_EQ(owner->clicks[0].name, "three");
    EXPECT_EQ(owner->clicks[0].index, 3);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN) << "a chosen item closes the menu";
    EXPECT_FALSE(platformOf(menu)->isVisible());
}

TEST_F(popupMenuTest, ADisabledItemsClickDoesNothing)
{
    PopupMenu* menu = loadMenu(kThreeItems);
    show();
    open(menu);
    // Item 2 is disabled in the layout. The menu must also stay open, and the second click below
    // relies on that: it does not open the menu again.
    click(menu, 2);
    EXPECT_TRUE(owner->clicks.empty());
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN);
    // Enabled again from code, it clicks.
    menu->setItemEnable(2, true);
    click(menu, 2);
    ASSERT_EQ(owner->clicks.size(), 1u);
    EXPECT_EQ(owner->clicks[0].index, 2);
}

// The handler's true does not keep the click from the owner, nor the menu from closing.
TEST_F(popupMenuTest, AnItemClickHandlerThatAnswersTrueStillClosesAndTheOwnerHearsFirst)
{
    PopupMenu* menu = loadMenu(kThreeItems);
    std::vector<int> handled;
    menu->setOnItemClick([&handled](PopupMenu*, View*, int index, int) {
        handled.push_back(index);
        return true;
    });
    show();
    open(menu);
    click(menu, 1);
    EXPECT_EQ(handled, std::vector<int> { 1 });
    ASSERT_EQ(owner->clicks.size(), 1u);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
}

TEST_F(popupMenuTest, AShowBeforeVetoLeavesTheMenuHiddenAndItsSelectionAlone)
{
    PopupMenu* menu = loadMenu(kThreeItems);
    std::vector<PointInt> asked;
    // Answering true here stops the menu from showing. The handler is also given the position
    // asked for, which is checked further down.
    menu->setOnShowBefore([&asked](PopupMenu*, const PointInt& at) {
        asked.push_back(at);
        return true;
    });
    show();
    EXPECT_EQ(menu->getItemIndex("first"), 0);
    // A selection is made first so that a reset would show: a vetoed show must leave it at 1,
    // while the real opening at the end sets it to -1.
    menu->getListView()->setSelectIndex(1, true);
    menu->setPosition(30, 40);
    menu->show();
    port->pumpUntilIdle();
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
    // The veto must come before the platform window is created, not just hide the menu afterwards.
    EXPECT_EQ(menu->getPlatformHandle(), 0u) << "no platform window for a vetoed menu";
    EXPECT_EQ(menu->getListView()->getSelectIndex(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].x, 30);
    EXPECT_EQ(asked[0].y, 40);
    // Without the veto it opens with no current item.
    menu->setOnShowBefore(nullptr);
    open(menu, 30, 40);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN);
    EXPECT_EQ(menu->getListView()->getSelectIndex(), -1);
}

// The rows are 0 plain, 1 checked, 2 with an image, 3 plain and 4 a separator. As soon as some
// rows have something at the left, the plain ones get a placeholder there, so that the captions
// share one left edge.
TEST_F(popupMenuTest, CheckMarksAndPlaceholdersLineUpTheCaptions)
{
    PopupMenu* menu = newMenu("checks");
    menu->addItem(wide("plain"));
    menu->addItem(wide("checked"), nullptr, true);
    BoxDrawable* box = newBox(16, 16, 0xff3366cc);
    menu->addItem(wide("image"), box);
    // Gives back the test's own reference; the menu item has the drawable from here on.
    box->release();
    menu->addItem(wide("plain too"));
    menu->addItem(wide("-"));
    PopupMenuListView* list = menu->getListView();
    EXPECT_TRUE(list->hasLeftImages());
    for (int i : { 0, 3 }) {
        TextView* left = RichListView::leftViewOf(list->getItemView(i));
        // Compared by pointer: the plain rows share the list's one placeholder object.
        EXPECT_EQ(left->getDrawable(TextView::DRAWABLE_LEFT), list->getPlaceholder()) << i;
    }
    show();
    open(menu);
    const int x = leftTextX(menu, 0);
    // Also rules out the -1 of leftTextX(), which would otherwise let four rows without a left
    // view pass as equal.
    EXPECT_GT(x, 0);
    for (int i : { 1, 2, 3 })
        EXPECT_EQ(leftTextX(menu, i), x) << i;

    // Unchecking takes the mark away; the row keeps the place.
    auto* record = list->getItem(1);
    ASSERT_NE(record, nullptr);
    // The mark of a checked row is a real drawable, neither null nor the placeholder. Without this
    // the comparison after unchecking would prove nothing.
    Drawable* mark = RichListView::leftViewOf(list->getItemView(1))->getDrawable(TextView::DRAWABLE_LEFT);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(mark, list->getPlaceholder());
    // Five rows exist already, so this one gets index 5. It is checked and unchecked at once, and
    // both the drawable and the checked state must be back to those of a plain row.
    tPopupMenuItemBuilder* builder = menu->addItem(wide("last"));
    builder->setChecked(true);
    builder->setChecked(false);
    Drawable* after = RichListView::leftViewOf(list->getItemView(5))->getDrawable(TextView::DRAWABLE_LEFT);
    EXPECT_EQ(after, list->getPlaceholder()) << "unchecked: the placeholder, not the mark";
    EXPECT_FALSE(isControlStateOn(list->getItemView(5)->getControlStates(), STATE_CHECKED));

    // Hiding the only image row keeps the place of the others.
    menu->setItemVisible(2, false);
    EXPECT_TRUE(list->hasLeftImages());
}

TEST_F(popupMenuTest, SetCaptionDashMakesASeparator)
{
    PopupMenu* menu = newMenu("dash");
    menu->addItem(wide("a"));
    tPopupMenuItemBuilder* builder = menu->addItem(wide("b"));
    // The row was built with an ordinary caption, so setting the dash later must hide the caption
    // view and shrink the row, just as adding a dash item does.
    builder->setCaption(wide("-"));
    View* row = menu->getListView()->getItemView(1);
    EXPECT_EQ(narrow(builder->getCaption()), "-");
    EXPECT_NE(RichListView::leftViewOf(row)->getVisibility(), VISIBILITY_SHOWN);
    EXPECT_EQ(row->getHeightParam().value, static_cast<int>(3 * DisplayMetrics::instance().density));
    show();
    open(menu);
    click(menu, 1);
    EXPECT_TRUE(owner->clicks.empty()) << "a separator is no choice";
}

TEST_F(popupMenuTest, FocusLossHidesTheMenuUnlessASubMenuIsOpen)
{
    PopupMenu* menu = newMenu("focus");
    menu->addItem(wide("plain"));
    tPopupMenuItemBuilder* parent = menu->addItem(wide("more"));
    parent->addSubItem(wide("sub one"));
    parent->addSubItem(wide("sub two"));
    show();
    open(menu);
    move(menu, rowCentre(menu, 1));
    // The sub-menu opens after 500 ms of hovering, and 520 is just past that. The pump then lets
    // its window come up.
    clock->advance(520);
    port->pumpUntilIdle();
    PopupMenuListView* list = menu->getListView();
    ASSERT_EQ(list->getOpenSubIndex(), 1);
    platformOf(menu)->injectFocus(false);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN) << "an open sub-menu keeps its parent";

    // The sub-menu is reached through its list: the list's parent is the PopupMenu that holds it.
    PopupMenuListView* subList = list->getOpenSubList();
    ASSERT_NE(subList, nullptr);
    auto* sub = dynamic_cast<PopupMenu*>(subList->getParent());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getListView()->getItemsCount(), 2);
    // Hiding the sub-menu must clear the parent's open index at once, with no pump between. The
    // same loss of focus that was ignored above then closes the parent.
    sub->hide();
    EXPECT_EQ(list->getOpenSubIndex(), -1);
    platformOf(menu)->injectFocus(false);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
}

// Follows one sub-menu through its timing: it opens, survives a short trip away, and closes after
// a longer one. Item 0 is plain, item 1 has a real sub-menu, and item 2 just carries a sub-menu
// text.
TEST_F(popupMenuTest, ASubMenuOpensAfterHalfASecondAndClosesHalfASecondAfterThePointerLeaves)
{
    PopupMenu* menu = newMenu("hover");
    menu->addItem(wide("plain"));
    menu->addItem(wide("more"))->addSubItem(wide("inside"));
    menu->addItem(wide("marked only"))->setSubMenu("named");
    show();
    open(menu);
    PopupMenuListView* list = menu->getListView();
    EXPECT_TRUE(list->hasSubMenus());
    TextView* indicator = RichListView::rightViewOf(list->getItemView(1));
    EXPECT_EQ(indicator->getVisibility(), VISIBILITY_SHOWN);
    EXPECT_NE(indicator->getDrawable(TextView::DRAWABLE_RIGHT), nullptr);

    move(menu, rowCentre(menu, 1));
    EXPECT_EQ(list->getHoverIndex(), 1);
    // 480 ms is just short of the delay, and the 40 that follow make 520. The two steps hold the
    // opening to between those times.
    clock->advance(480);
    EXPECT_EQ(list->getOpenSubIndex(), -1) << "not before 500 ms";
    clock->advance(40);
    port->pumpUntilIdle();
    ASSERT_EQ(list->getOpenSubIndex(), 1);
    auto* sub = dynamic_cast<PopupMenu*>(list->getOpenSubList()->getParent());
    ASSERT_NE(sub, nullptr);
    // Keeps a reference of the test's own, since the parent may let go of the sub-menu once it
    // closes and its visibility is still read after that. The comma takes the reference before the
    // pointer is stored; the deleter releases it.
    std::shared_ptr<PopupMenu> holdSub((sub->addRef(), sub), [](PopupMenu* m) { m->release(); });
    EXPECT_EQ(sub->getVisibility(), VISIBILITY_SHOWN);
    // At the right edge of the item, top edges aligned, in the owner's coordinates.
    View* row = list->getItemView(1);
    const PointInt inMenu = View::mapPointToAncestor(row, menu, row->getRect().width, 0);
    // The row's right edge is first found in menu coordinates. Adding 20, the position open() gave
    // the menu, turns it into the owner's: an edge at x 150 in the menu becomes 170.
    const PointInt corner { 20 + inMenu.x, 20 + inMenu.y };
    EXPECT_EQ(sub->getLeftParam().value, corner.x);
    EXPECT_EQ(sub->getTopParam().value, corner.y);

    // Back within 500 ms keeps it open.
    move(menu, rowCentre(menu, 0));
    // 200 ms away is less than the closing delay. After the return 600 ms pass, more than a full
    // delay, so a closing timer that had not been cancelled would have fired by then.
    clock->advance(200);
    move(menu, rowCentre(menu, 1));
    clock->advance(600);
    port->pumpUntilIdle();
    EXPECT_EQ(list->getOpenSubIndex(), 1);
    EXPECT_EQ(sub->getVisibility(), VISIBILITY_SHOWN);

    // A plain item closes it 500 ms later.
    move(menu, rowCentre(menu, 0));
    // The closing is held between 480 and 520 ms in the same way as the opening.
    clock->advance(480);
    EXPECT_EQ(sub->getVisibility(), VISIBILITY_SHOWN);
    clock->advance(40);
    port->pumpUntilIdle();
    EXPECT_EQ(sub->getVisibility(), VISIBILITY_HIDDEN);
    EXPECT_EQ(list->getOpenSubIndex(), -1);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN) << "the pointer is over the parent";

    // An item marked only by its sub-menu text opens nothing.
    move(menu, rowCentre(menu, 2));
    clock->advance(600);
    port->pumpUntilIdle();
    EXPECT_EQ(list->getOpenSubIndex(), -1);
}

TEST_F(popupMenuTest, RepeatedHoveringLeavesOneLiveSubMenu)
{
    PopupMenu* menu = newMenu("many");
    menu->addItem(wide("first"))->addSubItem(wide("a"));
    menu->addItem(wide("second"))->addSubItem(wide("b"));
    show();
    open(menu);
    // Counted with the menu already open, so the owner and the menu are in this number and
    // whatever is added later is a sub-menu.
    const int before = app->windowCount();
    for (int round = 0; round < 6; ++round) {
        // The rounds go 0, 1, 0, 1, 0, 1, and in each the other item's sub-menu takes the place of
        // the open one. Keeping every sub-menu alive would show up as more than one extra window.
        move(menu, rowCentre(menu, round % 2));
        clock->advance(520);
        port->pumpUntilIdle();
        EXPECT_EQ(menu->getListView()->getOpenSubIndex(), round % 2) << round;
    }
    EXPECT_EQ(app->windowCount(), before + 1) << "one sub-menu lives: the open one";
    menu->hide();
    // The count is read after the queue has drained, so a release that was put off has been
    // carried out.
    port->pumpUntilIdle();
    EXPECT_EQ(app->windowCount(), before) << "closing the menu releases its sub-menu";
}

TEST_F(popupMenuTest, TheMenusLimitsReachItsList)
{
    PopupMenu* menu = newMenu("limits");
    menu->setAttr("minwidth", "120px", nullptr);
    menu->setAttr("maxheight", "200px", nullptr);
    // The limits are set on the menu, and this call carries them over to its list. They are in px,
    // so the numbers arrive unchanged at any density.
    menu->doLayoutParamsChanged(true);
    EXPECT_EQ(menu->getListView()->impl()->minwidth, 120);
    EXPECT_EQ(menu->getListView()->impl()->maxheight, 200);
    // An unnamed menu's list keeps its own name.
    PopupMenu* unnamed = loadMenu("<PopupMenu><Item caption=\"x\"/></PopupMenu>");
    EXPECT_EQ(unnamed->getListView()->getName(), "popupmenu.PopupMenuListView");
}

TEST_F(popupMenuTest, HidingAMenuAButtonTiedUnderItselfFreesIt)
{
    PopupMenu* menu = newMenu("tied");
    menu->addItem(wide("x"));
    auto* anchor = new View();
    owner->addChild(anchor);
    // Ties the menu's `winTop` to the anchor's `winBottom`, as for a menu that drops down under a
    // button. The find below proves the tie exists before the menu is shown; otherwise its absence
    // after hiding would mean nothing.
    ViewBindings::addConstrait(menu, TAnsiString("winTop"), anchor, TAnsiString("winBottom"), 0, tAttrValue());
    Object* source = nullptr;
    ASSERT_TRUE(ViewBindings::findConstrait(menu, TAnsiString("winTop"), &source));
    show();
    open(menu);
    menu->hide();
    // Hiding must drop the tie, so the position given at the next show is not overruled by the old
    // anchor.
    EXPECT_FALSE(ViewBindings::findConstrait(menu, TAnsiString("winTop"), &source));
}

TEST_F(popupMenuTest, KeysMoveOverTheItemsThatCanBeChosenAndEnterChoosesOne)
{
    PopupMenu* menu = newMenu("keys");
    menu->addItem(wide("a"));
    menu->addItem(wide("-"));
    menu->addItem(wide("off"))->setEnable(false);
    menu->addItem(wide("b"));
    show();
    open(menu);
    PopupMenuListView* list = menu->getListView();
    // One full key stroke, down and up, sent to the menu's own window. The up carries the flags
    // that mark it as a release of a key that was down.
    const auto key = [this, menu](uint32_t code) {
        platformOf(menu)->injectKeyDown(code, 1u);
        platformOf(menu)->injectKeyUp(code, 1u | kKeyDataUp | kKeyDataRepeat);
        port->pumpUntilIdle();
    };
    // From no selection, 40 goes to 0. The next 40 passes over the separator at 1 and the disabled
    // item at 2 and lands on 3, another wraps round to 0, and 38 goes back from 0, wrapping to 3.
    const struct {
        uint32_t code;
        int current;
    } steps[] = { { 40, 0 }, { 40, 3 }, { 40, 0 }, { 38, 3 } };
    for (const auto& step : steps) {
        key(step.code);
        EXPECT_EQ(list->getSelectIndex(), step.current) << step.code;
        EXPECT_EQ(menu->getVisibility(), VISIBILITY_SHOWN) << "moving chooses nothing";
    }
    EXPECT_TRUE(owner->clicks.empty());
    // Choosing by key takes the current item, 3 after the last step, and ends like a mouse click:
    // the owner hears the index and the menu closes.
    key(13);
    ASSERT_EQ(owner->clicks.size(), 1u);
    EXPECT_EQ(owner->clicks[0].index, 3);
    EXPECT_EQ(menu->getVisibility(), VISIBILITY_HIDDEN);
}

TEST_F(popupMenuTest, AListShownByItselfHidesWhenTheMouseIsCapturedElsewhere)
{
    // A menu list put straight into the window, with no PopupMenu around it. In this use it has to
    // notice for itself that the mouse has gone to another view.
    auto* list = new PopupMenuListView(context);
    list->setName("alone");
    owner->addChild(list);
    auto* other = new View();
    owner->addChild(other);
    show();
    list->show();
    owner->setCapture(list);
    EXPECT_EQ(list->getVisibility(), VISIBILITY_SHOWN) << "its own capture keeps it";
    owner->setCapture(other);
    EXPECT_EQ(list->getVisibility(), VISIBILITY_HIDDEN);
    // Inside a menu nothing of the kind is watched.
    PopupMenu* menu = newMenu("inside");
    menu->addItem(wide("x"));
    open(menu);
    // The same capture that closed the lone list must leave this one shown, because its menu
    // decides when to close.
    owner->setCapture(other);
    EXPECT_EQ(menu->getListView()->getVisibility(), VISIBILITY_SHOWN);
}

TEST_F(popupMenuTest, AnItemClickHandlerMayRemoveItsOwnMenu)
{
    PopupMenu* menu = loadMenu(kThreeItems);
    int calls = 0;
    // Removes the menu from its owner while the menu is still handling the click, so the code that
    // called the handler must cope with the menu leaving its parent.
    menu->setOnItemClick([this, &calls](PopupMenu* self, View*, int, int) {
        ++calls;
        owner->removeChild(self);
        return true;
    });
    show();
    open(menu);
    click(menu, 0);
    EXPECT_EQ(calls, 1);
    // Looked up by name through the owner, because `menu` may be freed by now and must not be used
    // after the click.
    EXPECT_EQ(owner->findViewByName("three", true), nullptr);
}
