// The combo box in a window on the null port, clicked through the window
// like a user: the list built from "Item" elements, the chosen index after
// loading, opening and closing, an item click, a list named by "dropView",
// and the window's message filter put back when the combo box goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/combobox.h"
#include "kelm/control/listview_impl.h"
#include "kelm/port/null/platformwindow_null.h"
#include "kelmlog.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;

namespace {

// Converts to UTF-8 so that texts can be compared with plain literals and print readably when a
// check fails.
std::string narrow(const TWideString& text)
{
    return text.toUtf8().c_str();
}

// Records the clicks that reach its onBtnClick, by view name.
class clickWindow : public Window {
public:
    bool onBtnClick(View* view, const char* name, const PointInt& point, int64_t auxValue, uint32_t keyFlags) override
    {
        (void)view;
        (void)point;
        (void)keyFlags;
        // Recorded before the hook runs, since the hook may remove views and with them whatever
        // name points into. A click on item 2 of a list named "x" is stored as "x:2".
        clicks.push_back(std::string(name ? name : "") + ":" + std::to_string(auxValue));
        if (onClick)
            onClick(view);
        return false;
    }
    std::vector<std::string> clicks;
    // Optional hook, empty unless a test sets it. It runs while the click is still being
    // delivered, so a test can change the view tree at that moment.
    std::function<void(View*)> onClick;
};

// A filter of the window's own, there before any combo box.
struct countingFilter {
    int seen { 0 };
    // The context pointer is the counter itself, so the filter works without globals. Returning
    // false lets the message go on to the window, and clicks still work with this filter set.
    static bool filter(Message* message, void* context)
    {
        (void)message;
        ++static_cast<countingFilter*>(context)->seen;
        return false;
    }
};

// Index 1 differs both from the first item and from the -1 of a combo box without an index, so a
// load that ignored the attribute would show.
const char* const kThreeItems = R"(<ComboBox name="sort" index="1" width="160" height="28"><items>
    <Item caption="by similarity"/>
    <Item caption="by size"/>
    <Item caption="by date"/>
    </items></ComboBox>)";

class comboBoxTest : public windowtest::windowTest {
protected:
    void SetUp() override
    {
        windowtest::windowTest::SetUp();
        context = builtinContext();
        owner = new clickWindow();
        showWindow(400, 300, owner);
        // Set before a combo box is loaded, so that the combo boxes have to link in front of an
        // existing filter and put it back when they leave.
        owner->setMessageFilter(&countingFilter::filter, &counter);
    }
    void TearDown() override
    {
        // The combo boxes leave with the window and hand their filter links back.
        windowtest::windowTest::TearDown();
    }
    // Uses EXPECT and an early return because gtest's ASSERT macros work only in functions
    // returning void. Callers get null when the XML does not give a combo box.
    ComboBox* load(const char* xml)
    {
        Component* made = Component::createFromXmlText(xml, context, nullptr);
        auto* combo = dynamic_cast<ComboBox*>(made);
        EXPECT_NE(combo, nullptr) << xml;
        if (!combo)
            return nullptr;
        // The combo box joins the window before settling, so its list and its index have been
        // worked out by the time a test reads them.
        owner->addChild(combo);
        settle();
        return combo;
    }
    // Pending messages can change the layout and layout can post more messages, so the queue is
    // drained on both sides of it.
    void settle()
    {
        port->pumpUntilIdle();
        owner->layoutIfNeeded(true);
        port->pumpUntilIdle();
    }
    void clickAt(int x, int y)
    {
        // The move comes first so that the window knows which view is under the pointer before the
        // press arrives.
        platformWindow()->injectMouse(MSG_MOUSE_MOVED, x, y, 0);
        platformWindow()->injectMouse(MSG_MOUSE_DOWN_LEFT, x, y, KEYFLAG_LEFT);
        platformWindow()->injectMouse(MSG_MOUSE_UP_LEFT, x, y, 0);
        settle();
    }
    // Clicks the middle of the view, in window coordinates. The ASSERT leaves only this helper on
    // null; the calling test goes on.
    void clickOn(View* view)
    {
        ASSERT_NE(view, nullptr);
        const RectInt r = view->getRectInWindow();
        clickAt(r.x + r.width / 2, r.y + r.height / 2);
    }
    // Compares the context as well as the function, so a filter put back with the wrong context is
    // caught too.
    bool filterIsTheWindowsOwn()
    {
        tWindowMessageFilter filter = nullptr;
        void* filterContext = nullptr;
        owner->getMessageFilter(&filter, &filterContext);
        return filter == &countingFilter::filter && filterContext == &counter;
    }

    ResContext* context { nullptr };
    clickWindow* owner { nullptr };
    // The window's filter holds the address of this counter, so it must live until the window is
    // gone. As a fixture member it outlasts TearDown.
    countingFilter counter;
};

} // namespace

TEST_F(comboBoxTest, TheIndexOfTheLayoutShowsItsItemsText)
{
    ComboBox* combo = load(kThreeItems);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(narrow(combo->getText()), "by size");
    EXPECT_EQ(combo->getIndex(), 1);
    ASSERT_NE(combo->getItemsList(), nullptr);
    EXPECT_EQ(combo->getItemsList()->getItemsCount(), 3);
    EXPECT_EQ(combo->getItemsList()->getParent(), owner) << "the list lives in the combo box's window";
    EXPECT_FALSE(combo->isDropListOpen());
    EXPECT_TRUE(filterIsTheWindowsOwn()) << "no filter before the first opening";
}

TEST_F(comboBoxTest, AClickOpensTheListUnderItAndAClickOnItClosesItWithoutReopening)
{
    ComboBox* combo = load(kThreeItems);
    clickOn(combo);
    ASSERT_TRUE(combo->isDropListOpen());
    ListView* list = combo->getItemsList();
    // Both rectangles are taken in window coordinates because the list is a child of the window,
    // not of the combo box.
    const RectInt c = combo->getRectInWindow();
    const RectInt l = list->getRectInWindow();
    EXPECT_EQ(l.y, c.bottom()) << "under the combo box";
    EXPECT_EQ(l.right(), c.right());
    EXPECT_EQ(l.width, c.width);
    EXPECT_GT(l.height, 0);
    EXPECT_TRUE(owner->clicks.empty()) << "opening posts no click";

    // One click is a press and a release. The half that closes the list must not be followed by
    // the other half opening it again.
    clickOn(combo);
    EXPECT_FALSE(combo->isDropListOpen());
    clickOn(combo);
    EXPECT_TRUE(combo->isDropListOpen()) << "the next click opens it again";
    // A press anywhere else closes it.
    clickAt(380, 280);
    EXPECT_FALSE(combo->isDropListOpen());
}

TEST_F(comboBoxTest, AnItemClickTakesItsTextAndIndexAndClosesTheList)
{
    ComboBox* combo = load(kThreeItems);
    clickOn(combo);
    ListView* list = combo->getItemsList();
    clickOn(list->getItemView(2));
    EXPECT_EQ(narrow(combo->getText()), "by date");
    EXPECT_EQ(combo->getIndex(), 2);
    EXPECT_FALSE(combo->isDropListOpen());
    // The window stores clicks as name and value, so this is the built list's name with item index
    // 2. The search allows for other clicks in the record.
    const std::string itemClick = std::string(list->getName().c_str()) + ":2";
    EXPECT_NE(std::find(owner->clicks.begin(), owner->clicks.end(), itemClick), owner->clicks.end())
        << "the window hears the item click";

    // Typing replaces the text but leaves the index at 2, so selecting 2 again is no change and
    // "typed" stays. Selecting 0 is a change and takes the item's text.
    combo->setText(TWideString(u"typed"));
    combo->selectIndex(2);
    EXPECT_EQ(narrow(combo->getText()), "typed") << "the same index changes nothing";
    combo->selectIndex(0);
    EXPECT_EQ(narrow(combo->getText()), "by similarity");

    // A click on the list outside its rows (its border) names no item: the
    // choice stays.
    clickOn(combo);
    // Read after opening, as the list is placed then. The bottom is y plus height, so one less is
    // the last pixel row still inside the list.
    const RectInt l = list->getRectInWindow();
    clickAt(l.x + l.width / 2, l.bottom() - 1);
    EXPECT_EQ(narrow(combo->getText()), "by similarity");
    EXPECT_EQ(combo->getIndex(), 0);
}

TEST_F(comboBoxTest, WithoutItemsOrDropViewAClickDoesNothing)
{
    ComboBox* combo = load(R"(<ComboBox name="empty" width="120" height="28"/>)");
    clickOn(combo);
    EXPECT_EQ(combo->getDropView(), nullptr);
    EXPECT_TRUE(owner->clicks.empty()) << "no click is posted";
    // The combo box links its filter in when it opens, and with nothing to open the window's
    // filter must stay untouched.
    EXPECT_TRUE(filterIsTheWindowsOwn());
}

TEST_F(comboBoxTest, AnOptionInsideItemsIsLoggedAndSkipped)
{
    // The capture has to exist before loading, because the stray node is reported while the items
    // are read.
    kelmtest::traceCapture log("ComboOption");
    ComboBox* combo = load(R"(<ComboBox name="odd" width="120" height="28"><items>
        <Item caption="one"/><Option caption="stray"/><Item caption="two"/></items>
        <Thing/></ComboBox>)");
    EXPECT_TRUE(log.contains("unknow node:Option"));
    ASSERT_NE(combo->getItemsList(), nullptr);
    // The stray Option takes no place in the list: "one" and "two" remain, and with no index given
    // nothing is chosen.
    EXPECT_EQ(combo->getItemsList()->getItemsCount(), 2);
    EXPECT_EQ(combo->getIndex(), -1);
}

TEST_F(comboBoxTest, ADropViewOfTheWindowOpensAsTheList)
{
    Component* made = Component::createFromXmlText(R"(<ListView name="choices"><items>
        <Item caption="red"/><Item caption="green"/></items></ListView>)", context, nullptr);
    auto* choices = dynamic_cast<ListView*>(made);
    ASSERT_NE(choices, nullptr);
    // The list is put into the window, and hidden as a closed list would be, before the combo box
    // that looks for it by name.
    owner->addChild(choices);
    choices->hide();
    ComboBox* combo = load(R"(<ComboBox name="colour" dropView="choices" width="120" height="28"/>)");
    // The combo box uses this very view rather than building one, so opening and closing are seen
    // as its visibility below.
    EXPECT_EQ(combo->getDropView(), choices);
    clickOn(combo);
    EXPECT_EQ(choices->getVisibility(), VISIBILITY_SHOWN);
    clickOn(choices->getItemView(1));
    EXPECT_EQ(narrow(combo->getText()), "green");
    EXPECT_EQ(combo->getIndex(), 1);
    EXPECT_EQ(choices->getVisibility(), VISIBILITY_HIDDEN);
}

// The window calls its filter for every message: a combo box that went
// must not stay in the chain.
TEST_F(comboBoxTest, AComboBoxThatGoesLeavesTheWindowsFilterChainWhole)
{
    ComboBox* first = load(kThreeItems);
    ComboBox* second = load(R"(<ComboBox name="second" index="0" width="120" height="28"><items>
        <Item caption="x"/><Item caption="y"/></items></ComboBox>)");
    first->setPosition(0, 0);
    // Opening links a combo box into the chain. After both clicks a message passes through the
    // second, then the first, then the window's own filter.
    clickOn(first);
    clickOn(second);
    EXPECT_FALSE(filterIsTheWindowsOwn());
    // The first is the deeper link: the second passes on past it once it goes.
    owner->removeChild(first);
    // Counted from after the removal, so a higher count can come only from messages that went
    // through the remaining chain.
    const int before = counter.seen;
    clickAt(200, 200);
    platformWindow()->injectMouse(MSG_MOUSE_MOVED, 10, 10, 0);
    settle();
    EXPECT_GT(counter.seen, before) << "the window's own filter still hears";
    owner->removeChild(second);
    EXPECT_TRUE(filterIsTheWindowsOwn());
    clickAt(20, 20);
    platformWindow()->injectMouse(MSG_MOUSE_MOVED, 30, 30, 0);
    settle();
    EXPECT_TRUE(filterIsTheWindowsOwn());
}

TEST_F(comboBoxTest, DestroyingAnOpenComboBoxThenMessagingItsWindowIsClean)
{
    ComboBox* combo = load(kThreeItems);
    clickOn(combo);
    ASSERT_TRUE(combo->isDropListOpen());
    ListView* list = combo->getItemsList();
    // The id is kept because the list is destroyed along with the combo box, after which the
    // pointer is of no use.
    const int listId = list->getId();
    owner->removeChild(combo);
    EXPECT_TRUE(filterIsTheWindowsOwn());
    EXPECT_EQ(owner->findViewById(listId, true), nullptr) << "the built list left with it";
    for (int i = 0; i < 3; ++i)
        clickAt(50 + 40 * i, 60);
    // A click message bearing the departed list's id, as could still be on its way when the list
    // goes. The window must cope with finding no such view.
    Message message(MSG_CLICK, 1, 1);
    message.viewId = static_cast<uint32_t>(listId);
    owner->onMessage(message);
    EXPECT_TRUE(filterIsTheWindowsOwn());
}



TEST_F(comboBoxTest, AnItemClickHandlerMayRemoveTheComboBox)
{
    ComboBox* combo = load(kThreeItems);
    clickOn(combo);
    ListView* list = combo->getItemsList();
    const int listId = list->getId();
    // The hook holds the list's id instead of a pointer, and finds the combo box by class, so it
    // keeps no link to views it is about to remove.
    owner->onClick = [this, listId](View* view) {
        if (view && view->getId() == listId) {
            for (View* child = owner->firstChild(); child; child = child->nextSibling()) {
                if (child->isKindOf(CLASSID_COMBOBOX)) {
                    owner->removeChild(child);
                    // The loop must end here, since stepping on would read the sibling link of a
                    // child that has just been removed.
                    break;
                }
            }
        }
    };
    // The combo box and its list are destroyed inside the delivery of the list's own click, so
    // nothing on the way back may touch either of them.
    clickOn(list->getItemView(1));
    owner->onClick = nullptr;
    EXPECT_TRUE(filterIsTheWindowsOwn());
    EXPECT_EQ(owner->findViewById(listId, true), nullptr);
    clickAt(60, 60);
    EXPECT_TRUE(filterIsTheWindowsOwn());
}

TEST_F(comboBoxTest, TheIndicatorTakesTheRightOfTheTextAndTheMeasuredWidth)
{
    // No width is given, so the width comes from measuring, which is what this test is about.
    ComboBox* combo = load(R"(<ComboBox name="sized" height="28"><items><Item caption="wide enough text"/></items></ComboBox>)");
    combo->selectIndex(0);
    // The expected width is read from the theme and resolved to pixels, so the test follows the
    // theme instead of a fixed number.
    tAttrValue value("?comboboxIndicatorWidth");
    const int indicator = static_cast<int>(value.readFloat(context, ACCEPT_DIMENSION));
    ASSERT_GT(indicator, 0);
    EXPECT_EQ(combo->getPaddings().right, indicator) << "the text stops short of the indicator";
    // A plain button with the same text serves as the baseline. Measured with the same 400
    // available, the text width cancels out and the difference is the indicator alone.
    auto* plain = new Button(context);
    plain->setText(combo->getText());
    owner->addChild(plain);
    settle();
    const RectInt withIndicator = combo->measureContentSize(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, 400 });
    const RectInt without = plain->measureContentSize(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, 400 });
    EXPECT_EQ(withIndicator.width - without.width, indicator);
}

// A combo box moved to a second window takes its list along and leaves the
// first window's filter as it found it.
TEST_F(comboBoxTest, MovedToASecondWindowItsListFollows)
{
    ComboBox* combo = load(kThreeItems);
    clickOn(combo);
    ASSERT_FALSE(filterIsTheWindowsOwn());
    auto* second = new Window();
    second->addRef();
    // Without this reference, removing the combo box from its first window would destroy it before
    // it reached the second.
    combo->addRef();
    owner->removeChild(combo);
    EXPECT_TRUE(filterIsTheWindowsOwn());
    second->addChild(combo);
    EXPECT_EQ(combo->getItemsList()->getParent(), second);
    EXPECT_EQ(owner->findViewById(combo->getItemsList()->getId(), true), nullptr);
    // The combo box leaves its window first, then both of the test's references are given back.
    // The last click shows that the first window still handles messages.
    second->removeChild(combo);
    combo->release();
    second->release();
    clickAt(30, 30);
    EXPECT_TRUE(filterIsTheWindowsOwn());
}
