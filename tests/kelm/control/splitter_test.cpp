// The splitter between siblings of a stack: which neighbour it resizes,
// drags in both directions, limits, its cursor, its indicator and the
// constraints given to it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "controltestsupport.h"
#include "kelm/control/controltags.h"
#include "kelm/control/splitter.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/stacklayout.h"
#include "kelm/view/tviewbindings.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

// A fixed height is copied as mode and value. Other modes get weight 1 instead, so the panel takes
// whatever height the fixed siblings and the 5-pixel bar leave over.
View* panel(View* parent, tLayoutParam height, const char* name)
{
    auto* view = new View();
    view->setName(name);
    view->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, height.mode);
    if (height.mode == tLayoutParam::MODE_FIXED)
        view->setHeight(height.value);
    else
        view->setLayoutWeight(1);
    parent->addChild(view);
    return view;
}

Splitter* splitter(View* parent)
{
    auto* bar = new Splitter(builtinContext());
    bar->setName("splitter");
    bar->setAlign(0x1);
    bar->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_FIXED);
    bar->setHeight(5);
    parent->addChild(bar);
    return bar;
}

// Calls the view's handler directly, without a window or hit testing, so x and y are in the view's
// own coordinates and may lie outside it, as -8 and 500 do below.
bool send(View* view, uint32_t id, int x, int y)
{
    Message message(id, x, y);
    return view->onMessage(message);
}

} // namespace

TEST(Splitter, DraggingDownGrowsAFixedPanelAbove)
{
    held<StackLayout> column(StackLayout::ORIENTATION_VERTICAL);
    View* list = panel(column.get(), fixed(100), "list");
    Splitter* bar = splitter(column.get());
    View* rest = panel(column.get(), kMatch, "rest");
    runPass(column.get(), 200, 300);
    int resized = 0;
    bar->addOnResizeListener([&resized](View*) { ++resized; }, "test");
    // The press at y 2 chooses the panel to resize and is the point that later moves are measured
    // from.
    EXPECT_TRUE(send(bar, MSG_MOUSE_DOWN_LEFT, 10, 2));
    EXPECT_EQ(bar->getTarget(), list);
    // 22 - 2 = 20 pixels down, so the list above grows from 100 to 120.
    EXPECT_TRUE(send(bar, MSG_MOUSE_MOVED, 10, 22));
    runPass(column.get(), 200, 300);
    EXPECT_EQ(list->getRect().height, 120);
    // The weighted panel absorbs the change: 175 pixels remain of 300.
    EXPECT_EQ(rest->getRect().height, 300 - 120 - 5);
    EXPECT_EQ(resized, 1);
    // The splitter moved with the list: the next point is relative to it.
    EXPECT_TRUE(send(bar, MSG_MOUSE_MOVED, 10, -8));
    // -8 - 2 = -10 against the bar's new place gives 120 - 10 = 110. Without the pass after the
    // first move, the bar would still be at its old place and the same point would mean another
    // distance.
    runPass(column.get(), 200, 300);
    EXPECT_EQ(list->getRect().height, 110);
    EXPECT_TRUE(send(bar, MSG_MOUSE_UP_LEFT, 10, -8));
    EXPECT_EQ(bar->getTarget(), nullptr);
}

// Mirror of the test above with the same bar, press and move. The fixed panel is now below the
// bar, so the 20 pixels are taken from it: 100 - 20 = 80.
TEST(Splitter, DraggingDownShrinksAFixedPanelBelow)
{
    held<StackLayout> column(StackLayout::ORIENTATION_VERTICAL);
    panel(column.get(), kMatch, "rest");
    Splitter* bar = splitter(column.get());
    View* lower = panel(column.get(), fixed(100), "lower");
    runPass(column.get(), 200, 300);
    send(bar, MSG_MOUSE_DOWN_LEFT, 10, 2);
    EXPECT_EQ(bar->getTarget(), lower);
    send(bar, MSG_MOUSE_MOVED, 10, 22);
    runPass(column.get(), 200, 300);
    EXPECT_EQ(lower->getRect().height, 80);
    // Past the panel's size: a negative size is ignored.
    send(bar, MSG_MOUSE_MOVED, 10, 500);
    // The move asks for 80 - 498 = -418. The height stays at the last accepted value instead of
    // being clamped to 0.
    runPass(column.get(), 200, 300);
    EXPECT_EQ(lower->getRect().height, 80);
}

TEST(Splitter, NoSiblingWithinReachMeansNoDrag)
{
    held<StackLayout> column(StackLayout::ORIENTATION_VERTICAL);
    auto* gap = new View();
    gap->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_FIXED);
    gap->setHeight(150);
    // A hidden child takes no room in the stack, so the bar has a sibling in the child list but
    // none beside it on screen.
    gap->hide();
    column->addChild(gap);
    Splitter* bar = splitter(column.get());
    runPass(column.get(), 200, 300);
    // The press is reported as handled even though it finds nothing to resize.
    EXPECT_TRUE(send(bar, MSG_MOUSE_DOWN_LEFT, 10, 2));
    EXPECT_EQ(bar->getTarget(), nullptr);
    send(bar, MSG_MOUSE_MOVED, 10, 40);
    EXPECT_EQ(bar->getTarget(), nullptr);
    // Checks the height parameter, not the rectangle, because a hidden view's rectangle would not
    // show that a drag had changed its size.
    EXPECT_EQ(gap->getHeightParam().value, 150);
}

TEST(Splitter, TheCursorFollowsTheBarsAxis)
{
    for (int align : { 0x1, 0x2, 0x100, 0 }) {
        held<Splitter> bar(builtinContext());
        bar->setAlign(align);
        send(bar.get(), MSG_SET_CURSOR, 1, 1);
        // The low two bits decide: 0x1 and 0x2 give 15, while 0x100 and 0 have neither bit and
        // give 14.
        EXPECT_EQ(bar->impl()->cursor, (align & 0x3) ? 15 : 14) << align;
    }
}

TEST(Splitter, LoadingShowsTheIndicatorAndInstallsConstraints)
{
    registerControlTags();
    const char* xml = "<StackLayout><View name='a' height='50'/>"
                      "<Splitter name='s' align='top' height='5' width='@ct:parent.rectWidth/2'/>"
                      "</StackLayout>";
    std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
    Component* made = Component::createComponent(root.get(), builtinContext(), nullptr);
    ASSERT_NE(made, nullptr);
    // The test takes its own reference to the created tree and gives it back at the end; the bar
    // is reached through the stack and needs none.
    made->addRef();
    auto* stack = static_cast<View*>(made);
    auto* bar = static_cast<Splitter*>(stack->findViewByName("s", true));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->getDrawable(TextView::DRAWABLE_CENTER), nullptr) << "the horizontal indicator";
    ASSERT_NE(bar->impl()->bindings, nullptr);
    EXPECT_NE(bar->impl()->bindings->layoutBindings, nullptr) << "the width constraint is active";
    // The constraint is worked out during the pass, from the parent's width: 300 / 2 = 150.
    runPass(stack, 300, 100);
    EXPECT_EQ(bar->getRect().width, 150);
    made->release();
}
