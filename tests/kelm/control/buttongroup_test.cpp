// Button groups, tab bars and page groups: the "bd", "tbc" and "tpc"
// sequences, loading from layouts, the page group's index, and links that
// outlive their targets.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/controltags.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "viewtestsupport.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

// Records notifications as "name:value" with views by their names.
struct notifyLog {
    // One vector serves the whole log, so notifications from several views stand in the order they
    // arrived and a test can compare how they interleave.
    std::vector<std::string> entries;

    // The handler captures this, so a log must stay at its address once it listens. Pass
    // valueIsView true only for notifications whose value is a View pointer; anything else is
    // logged as a plain number.
    void listen(View* view, const char* name, bool valueIsView)
    {
        // The name is copied so that the handler keeps its own text instead of the caller's
        // pointer.
        std::string key = name;
        view->registerNotify(
            name,
            [this, key, valueIsView](View*, int64_t value) {
                std::string text;
                if (!valueIsView)
                    text = std::to_string(value);
                else if (value == 0)
                    text = "null";
                else
                    text = reinterpret_cast<View*>(value)->getName().c_str();
                // For example, "bd" with the view named "a" gives "bd:a", "tbc" with 2 gives
                // "tbc:2", and "tpc" with no view gives "tpc:null".
                entries.push_back(key + ":" + text);
            },
            "test");
    }
};

// The returned pointer is for use while the parent still holds the button; callers do not release
// it.
PushButton* addPush(View* parent, const char* name)
{
    auto* button = new PushButton(nullptr);
    button->setName(name);
    parent->addChild(button);
    return button;
}

// Gives null when the text does not parse or no component comes of it. Otherwise the result
// carries one reference that the caller must give back with release().
Component* inflate(const char* xml, ResContext* context)
{
    // The node tree is freed on return, so the component must not depend on it afterwards.
    std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
    Component* made = root ? Component::createComponent(root.get(), context, nullptr) : nullptr;
    if (made)
        made->addRef();
    return made;
}

} // namespace

TEST(ButtonGroup, CheckingRaisesThePreviousButtonThenLowersTheNewOne)
{
    held<ButtonGroup> group(nullptr);
    PushButton* a = addPush(group.get(), "a");
    PushButton* b = addPush(group.get(), "b");
    auto* nested = new ButtonGroup(nullptr);
    nested->setName("nested");
    group->addChild(nested);
    PushButton* inner = addPush(nested, "inner");
    // The inner button is down before the outer group makes its first choice, so the check on it
    // below shows that the outer group's search for a down button stops at the nested group.
    inner->setDown(true);
    notifyLog log;
    log.listen(group.get(), "bd", true);

    ButtonGroup::checkButton(group.get(), a);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "bd:a" }));
    ButtonGroup::checkButton(group.get(), b);
    // Each entry names the button whose state changed, not the new choice: the second "bd:a" is a
    // going up, and "bd:b" is b going down after it.
    EXPECT_EQ(log.entries, (std::vector<std::string> { "bd:a", "bd:a", "bd:b" }));
    EXPECT_FALSE(a->isDown());
    EXPECT_TRUE(b->isDown());
    EXPECT_TRUE(inner->isDown()) << "a nested group keeps its own choice";
    EXPECT_EQ(group->getDownButton(), b);

    log.entries.clear();
    ButtonGroup::checkButton(group.get(), b);
    EXPECT_TRUE(log.entries.empty()) << "a down button changes nothing";
}

TEST(ButtonGroup, ClickingAGroupedButtonChecksItAndStillFiresItsClick)
{
    held<ButtonGroup> group(nullptr);
    PushButton* a = addPush(group.get(), "a");
    PushButton* b = addPush(group.get(), "b");
    int clicks = 0;
    for (PushButton* button : { a, b })
        button->setOnClickListener([&clicks](View*, tClickNotifyParams*) { ++clicks; }, "test");
    notifyLog log;
    log.listen(group.get(), "bd", true);
    // The second click on a finds it already down, so it adds to the click count but not to the
    // log. Three clicks therefore give three entries: a down, a up, b down.
    a->onClick(PointInt {}, 0, 0);
    a->onClick(PointInt {}, 0, 0);
    b->onClick(PointInt {}, 0, 0);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "bd:a", "bd:a", "bd:b" }));
    EXPECT_TRUE(b->isDown());
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(a->isChecked());
}

TEST(ButtonGroup, ADownAttributeChecksTheButtonInItsGroup)
{
    held<ButtonGroup> group(nullptr);
    PushButton* a = addPush(group.get(), "a");
    PushButton* b = addPush(group.get(), "b");
    a->setDown(true);
    // The attribute has to go through the group, as checkButton does. Setting only b's own flag
    // would leave a down as well.
    b->setAttr("down", "true", nullptr);
    EXPECT_FALSE(a->isDown());
    EXPECT_TRUE(b->isDown());
}

TEST(PageGroup, AnIndexPastTheLastPageHidesEveryPage)
{
    held<PageGroup> pages(nullptr);
    for (const char* name : { "p0", "p1", "p2" }) {
        auto* page = new View();
        page->setName(name);
        pages->addChild(page);
    }
    notifyLog log;
    log.listen(pages.get(), "tpc", true);
    pages->setActiveIndex(1);
    EXPECT_EQ(pages->childAt(0)->getVisibility(), VISIBILITY_HIDDEN);
    EXPECT_EQ(pages->childAt(1)->getVisibility(), VISIBILITY_SHOWN);
    // Index 7 with three pages names no page, so p1 is hidden, nothing replaces it, and the
    // notification carries a null view.
    pages->setActiveIndex(7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages->childAt(i)->getVisibility(), VISIBILITY_HIDDEN) << i;
    // The two calls below zero add a single "tpc:null" between them, and the index reads -1 after
    // both.
    pages->setActiveIndex(-5);
    pages->setActiveIndex(-1);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "tpc:p1", "tpc:null", "tpc:null" }));
    EXPECT_EQ(pages->getActiveIndex(), -1);
}

TEST(PageGroup, IsARowWithoutScrollBars)
{
    // The orientations are read straight after construction with no attribute set, so these are
    // the defaults each class has under the built-in context.
    held<PageGroup> pages(builtinContext());
    EXPECT_TRUE(pages->isHorizontal());
    EXPECT_EQ(pages->impl()->scrollbarMode, 0);
    held<ButtonGroup> group(builtinContext());
    EXPECT_FALSE(group->isHorizontal());
    held<TabBar> bar(builtinContext());
    EXPECT_FALSE(bar->isHorizontal());
}

using tabWindowTest = windowtest::windowTest;

TEST_F(tabWindowTest, ATabBarChecksItsFirstTabAfterLoadingAndDrivesItsPages)
{
    // The tags have to be registered before the XML that uses them is turned into components.
    registerControlTags();
    // The tab bar stands before the page group it names, so the link cannot be made while the bar
    // itself is being read; the sibling does not exist yet.
    const char* xml = "<Window>"
                      "<TabBar name='tabs' orientation='h' pageGroup='pages' height='30'>"
                      "<PushButton name='t0' text='one' width='80'/>"
                      "<PushButton name='t1' text='two' width='80'/>"
                      "<PushButton name='t2' text='three' width='80'/>"
                      "</TabBar>"
                      "<PageGroup name='pages'>"
                      "<View name='p0'/><View name='p1'/><View name='p2'/>"
                      "</PageGroup>"
                      "</Window>";
    Component* made = inflate(xml, builtinContext());
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isKindOf(CLASSID_WINDOW));
    auto* window = static_cast<Window*>(made);
    auto* tabs = static_cast<TabBar*>(window->findViewByName("tabs", true));
    auto* pages = static_cast<PageGroup*>(window->findViewByName("pages", true));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(tabs->isHorizontal());
    // The layout gives no tabIndex, so index 0 here comes from the end of loading, with the button
    // and the page brought in line with it.
    EXPECT_EQ(tabs->getTabIndex(), 0);
    EXPECT_EQ(tabs->getPageGroup(), pages);
    EXPECT_TRUE(static_cast<PushButton*>(tabs->childAt(0))->isDown());
    EXPECT_EQ(pages->getActiveIndex(), 0);
    EXPECT_EQ(pages->childAt(0)->getVisibility(), VISIBILITY_SHOWN);
    EXPECT_EQ(pages->childAt(1)->getVisibility(), VISIBILITY_HIDDEN);

    // Listening starts after loading, so the first tab's initial check is not in the log.
    notifyLog log;
    log.listen(tabs, "tbc", false);
    log.listen(tabs, "bd", true);
    log.listen(pages, "tpc", true);
    showWindow(400, 300, window);
    // This gives back the reference taken by inflate. The window is used further on, so showWindow
    // has to be what keeps it alive from here.
    window->release();
    // A real click on the third tab.
    View* third = tabs->childAt(2);
    // Read after the window is shown, because the position depends on layout. Five pixels in from
    // the corner is well inside an 80 wide tab.
    const RectInt r = third->getRectInWindow();
    platformWindow()->injectMouse(MSG_MOUSE_DOWN_LEFT, r.x + 5, r.y + 5, KEYFLAG_LEFT);
    platformWindow()->injectMouse(MSG_MOUSE_UP_LEFT, r.x + 5, r.y + 5, 0);
    port->pumpUntilIdle();
    // t0 goes up first, then the index and the page move, and "bd:t2" comes last. A listener that
    // hears t2 go down already finds the new index and page in place.
    EXPECT_EQ(log.entries, (std::vector<std::string> { "bd:t0", "tbc:2", "tpc:p2", "bd:t2" }));
    EXPECT_EQ(pages->childAt(2)->getVisibility(), VISIBILITY_SHOWN);
    EXPECT_EQ(pages->childAt(0)->getVisibility(), VISIBILITY_HIDDEN);

    // From code: the tab is checked without a click.
    log.entries.clear();
    tabs->setTabIndex(1);
    EXPECT_TRUE(static_cast<PushButton*>(tabs->childAt(1))->isDown());
    // Set from code, the order differs from a click: both buttons change first, and the index and
    // page notifications follow.
    EXPECT_EQ(log.entries, (std::vector<std::string> { "bd:t2", "bd:t1", "tbc:1", "tpc:p1" }));
}

TEST_F(tabWindowTest, TabBarForgetsAPageGroupThatWasDestroyed)
{
    registerControlTags();
    // Here the page group comes first and tabIndex names the second tab, so loading must end on
    // index 1 in both views.
    const char* xml = "<Window>"
                      "<PageGroup name='pages'><View name='p0'/><View name='p1'/></PageGroup>"
                      "<TabBar name='tabs' pageGroup='pages' tabIndex='1'>"
                      "<PushButton name='t0'/><PushButton name='t1'/>"
                      "</TabBar>"
                      "</Window>";
    Component* made = inflate(xml, builtinContext());
    ASSERT_NE(made, nullptr);
    auto* window = static_cast<Window*>(made);
    auto* tabs = static_cast<TabBar*>(window->findViewByName("tabs", true));
    auto* pages = static_cast<PageGroup*>(window->findViewByName("pages", true));
    EXPECT_EQ(tabs->getTabIndex(), 1);
    EXPECT_EQ(pages->getActiveIndex(), 1);
    // Nothing else holds the page group, so it is destroyed here and the pages pointer must not be
    // used again.
    window->removeChild(pages);
    EXPECT_EQ(tabs->getPageGroup(), nullptr);
    // Changing tabs without a page group must still move the index.
    tabs->setTabIndex(0);
    EXPECT_EQ(tabs->getTabIndex(), 0);
    window->release();
}

TEST(TabBar, AddingAndRemovingTabsResynchronisesTheIndex)
{
    held<TabBar> bar(nullptr);
    notifyLog log;
    log.listen(bar.get(), "tbc", false);
    PushButton* a = addPush(bar.get(), "a");
    PushButton* b = addPush(bar.get(), "b");
    ButtonGroup::checkButton(bar.get(), b);
    EXPECT_EQ(bar->getTabIndex(), 1);
    // The checked tab b stays the same but slides from place 1 to place 0, which counts as an
    // index change and logs "tbc:0".
    bar->removeChild(a);
    EXPECT_EQ(bar->getTabIndex(), 0);
    // With no tab left the index falls to -1, and that is notified too. Adding the two tabs at the
    // start logged nothing.
    bar->removeChild(b);
    EXPECT_EQ(bar->getTabIndex(), -1);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "tbc:1", "tbc:0", "tbc:-1" }));
}
