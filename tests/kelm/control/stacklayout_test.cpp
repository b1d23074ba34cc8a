// The stack layout, headless: sharing the free space by weight, the run's
// start and direction by childrenAlign, cross-axis alignment, visibility,
// floating children, loading from layout tags, and windows as stacks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/controltags.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/stacklayout.h"
#include "kelmlog.h"
#include "viewtestsupport.h"
#include "windowfixture.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

// The defaults make a plain 10x10 child that is shown, unaligned and in the run, so a test sets
// just the fields it is about.
struct childSetup {
    tLayoutParam width { fixed(10) };
    tLayoutParam height { fixed(10) };
    // -1 leaves the weight unset, which differs from weight 0: unset children share evenly when no
    // sibling has a weight.
    int weight { -1 };
    int align { 0 };
    tBoxSides margins {};
    int visibility { VISIBILITY_SHOWN };
    bool floating { false };
    int left { 0 };
    int top { 0 };
};

// Applies the whole setup before the child joins the parent. Sizes and positions are written
// straight into the view's data, so exact modes, unset ones included, reach the layout as the test
// gave them.
View* addChild(View* parent, const childSetup& setup)
{
    auto* child = new View();
    child->impl()->width = setup.width;
    child->impl()->height = setup.height;
    // The position has a value but no mode. The cross-axis test relies on this: without alignment
    // the child starts at this value.
    child->impl()->left = tLayoutParam { tLayoutParam::MODE_NOT_SET, setup.left };
    child->impl()->top = tLayoutParam { tLayoutParam::MODE_NOT_SET, setup.top };
    if (setup.weight >= 0)
        child->setLayoutWeight(setup.weight);
    child->setAlign(setup.align);
    child->setMargins(setup.margins);
    child->setVisibility(setup.visibility);
    child->impl()->isFloat = setup.floating;
    parent->addChild(child);
    return child;
}

// Walks the sibling chain without a filter, so the sizes come in child order and would include
// hidden or floating children too.
std::vector<int> mainSizes(View* stack, bool horizontal)
{
    std::vector<int> sizes;
    for (View* child = stack->firstChild(); child; child = child->nextSibling())
        sizes.push_back(horizontal ? child->getRect().width : child->getRect().height);
    return sizes;
}

// Comparing rectangles as strings makes a failed check print their coordinates. The return value
// copies the characters before the temporary string goes away.
std::string text(const RectInt& r)
{
    return r.toString().c_str();
}

} // namespace

// Free space is the length minus the fixed sizes, split by weight and rounded down, with the rest
// going to the last child that shares. 100 over three equal weights gives 33, 33 and 100 - 66 =
// 34. With a fixed 40 between two weighted children, 60 is left and both get 30. A fixed 150 in
// 100 leaves -50, so the stretched children get 0 while the fixed one keeps its size and
// overflows.
TEST(StackLayout, StretchedChildrenShareTheFreeSpaceByWeight)
{
    const struct {
        const char* name;
        int length;
        std::vector<int> weights;   // -1: no weight
        std::vector<int> fixedSizes;   // 0: stretched, else a fixed size
        std::vector<int> expected;
    } cases[] = {
        { "1:2 of 300", 300, { 1, 2 }, { 0, 0 }, { 100, 200 } },
        { "three equal of 100", 100, { 1, 1, 1 }, { 0, 0, 0 }, { 33, 33, 34 } },
        { "no weight shares evenly", 100, { -1, -1, -1 }, { 0, 0, 0 }, { 33, 33, 34 } },
        { "remainder to the last weighted child", 100, { -1, 1, 1 }, { 0, 0, 0 }, { 0, 50, 50 } },
        { "weight 0 beside a weighted child", 90, { 0, 2 }, { 0, 0 }, { 0, 90 } },
        { "fixed children leave their size out", 100, { 1, -1, 1 }, { 0, 40, 0 }, { 30, 40, 30 } },
        { "negative free space gives 0", 100, { 1, -1, 1 }, { 0, 150, 0 }, { 0, 150, 0 } },
    };
    // Both orientations run the same table with the axes swapped, so one list of expected sizes
    // holds for rows and columns.
    for (bool horizontal : { true, false }) {
        for (const auto& c : cases) {
            held<StackLayout> stack(horizontal ? StackLayout::ORIENTATION_HORIZONTAL : StackLayout::ORIENTATION_VERTICAL);
            for (size_t i = 0; i < c.weights.size(); ++i) {
                childSetup setup;
                // A 0 in the table selects a stretched child; other values are used as its fixed
                // length along the run.
                const tLayoutParam along = c.fixedSizes[i] ? fixed(c.fixedSizes[i]) : kMatch;
                (horizontal ? setup.width : setup.height) = along;
                setup.weight = c.weights[i];
                addChild(stack.get(), setup);
            }
            // The case's length goes to the stacking axis; the cross axis has a constant 50 that
            // does not affect the sizes compared.
            runPass(stack.get(), horizontal ? c.length : 50, horizontal ? 50 : c.length);
            EXPECT_EQ(mainSizes(stack.get(), horizontal), c.expected) << c.name << (horizontal ? " (row)" : " (column)");
        }
    }
}

// Paddings come off before the split, margins after it. In the row, 210 - 5 - 5 leaves 200. The
// first child starts at 5 + 2 = 7 and is 100 - 2 - 8 = 90 wide; down the cross axis it starts at 3
// + 1 = 4 and is 40 - 6 - 2 = 32 high.
TEST(StackLayout, SharesAreMeasuredInsidePaddingsAndMargins)
{
    held<StackLayout> stack(StackLayout::ORIENTATION_HORIZONTAL);
    stack->setPaddings(tBoxSides { 5, 3, 5, 3 });
    childSetup first;
    first.width = kMatch;
    first.height = kMatch;
    first.weight = 1;
    first.margins = tBoxSides { 2, 1, 8, 1 };
    View* a = addChild(stack.get(), first);
    childSetup second;
    // Unset sizes stretch just as match-parent ones do: this child gets its full share of 100,
    // starting at 5 + 100 = 105, and the padded height of 34.
    second.width = kUnset;
    second.height = kUnset;
    second.weight = 1;
    View* b = addChild(stack.get(), second);
    runPass(stack.get(), 210, 40);
    // 200 free: 100 each; the first child's margins come out of its share.
    EXPECT_EQ(text(a->getRect()), text(RectInt { 7, 4, 90, 32 }));
    EXPECT_EQ(text(b->getRect()), text(RectInt { 105, 3, 100, 34 }));
}

// Naming the far edge alone reverses the run: in 200 pixels the first child starts at 200 - 30 =
// 170 and the second at 170 - 40 = 130. Adding a cross-axis edge, as in right|top, turns that off
// and the run starts at 0 again. Centring moves the run as a whole: (200 - 70) / 2 = 65, then 65 +
// 30 = 95.
TEST(StackLayout, ChildrenAlignChoosesWhereTheRunStartsAndWhichWayItGoes)
{
    const struct {
        const char* name;
        bool horizontal;
        const char* childrenAlign;
        std::vector<int> expectedStarts;
    } cases[] = {
        { "row from the left", true, "", { 0, 30 } },
        { "bare right runs leftwards", true, "right", { 170, 130 } },
        { "right with top does not", true, "right|top", { 0, 30 } },
        { "centred row", true, "center_horizontal", { 65, 95 } },
        { "column from the top", false, "", { 0, 30 } },
        { "bare bottom runs upwards", false, "bottom", { 170, 130 } },
        { "bottom with left does not", false, "bottom|left", { 0, 30 } },
        { "centred column", false, "center_vertical", { 65, 95 } },
    };
    for (const auto& c : cases) {
        held<StackLayout> stack(c.horizontal ? StackLayout::ORIENTATION_HORIZONTAL : StackLayout::ORIENTATION_VERTICAL);
        // The two lengths differ so that the starts also tell which child was placed first.
        for (int size : { 30, 40 }) {
            childSetup setup;
            setup.width = fixed(c.horizontal ? size : 20);
            setup.height = fixed(c.horizontal ? 20 : size);
            addChild(stack.get(), setup);
        }
        View* stackView = stack.get();
        if (*c.childrenAlign)
            stackView->setAttr("childrenAlign", c.childrenAlign, nullptr);
        runPass(stackView, 200, 200);
        std::vector<int> starts;
        for (View* child = stackView->firstChild(); child; child = child->nextSibling())
            starts.push_back(c.horizontal ? child->getRect().x : child->getRect().y);
        EXPECT_EQ(starts, c.expectedStarts) << c.name;
    }
}

// The margins are 3 on the left and 5 on the right, unequal so that the checks can tell which of
// them was used between the children.
TEST(StackLayout, MarginsBetweenChildrenDependOnTheRunsDirection)
{
    for (bool leftwards : { false, true }) {
        held<StackLayout> stack(StackLayout::ORIENTATION_HORIZONTAL);
        if (leftwards)
            stack->setAttr("childrenAlign", "right", nullptr);
        childSetup setup;
        setup.width = fixed(20);
        setup.margins = tBoxSides { 3, 0, 5, 0 };
        View* a = addChild(stack.get(), setup);
        View* b = addChild(stack.get(), setup);
        runPass(stack.get(), 100, 20);
        // Running leftwards, the first child starts at 100 - 5 - 20 = 75.
        if (leftwards) {
            // Only the later child's right margin separates them.
            EXPECT_EQ(a->getRect().x, 75);
            // 75 - 5 - 20 = 50. Counting the first child's left margin as well would give 47.
            EXPECT_EQ(b->getRect().x, 50);
        } else {
            EXPECT_EQ(a->getRect().x, 3);
            // Running rightwards, both margins count between the children: 3 + 20 + 5 + 3 = 31.
            EXPECT_EQ(b->getRect().x, 31);
        }
    }
}

// Bottom and right alignment measure from the far edge: 100 - 20 - 4 = 76. Centring divides what
// the child and both margins leave: 2 + 74 / 2 = 39. A child that matches its parent starts at the
// near margin, 2, and ignores its top value. Without alignment a fixed child starts exactly at its
// own top or left value, with no margin added.
TEST(StackLayout, CrossAxisPlacementFollowsTheAlignmentBits)
{
    const struct {
        const char* name;
        bool horizontal;
        int align;
        tLayoutParam cross;
        int expected;   // the child's cross-axis start
    } cases[] = {
        { "row: bottom", true, 0x2, fixed(20), 100 - 20 - 4 },
        { "row: centre", true, 0x4, fixed(20), 2 + (100 - 20 - 4 - 2) / 2 },
        { "row: top", true, 0x1, fixed(20), 2 },
        { "row: match parent fills from the top", true, 0, kMatch, 2 },
        { "row: no alignment keeps its top value", true, 0, fixed(20), 17 },
        { "column: right", false, 0x200, fixed(20), 100 - 20 - 4 },
        { "column: centre", false, 0x400, fixed(20), 2 + (100 - 20 - 4 - 2) / 2 },
        { "column: left", false, 0x100, fixed(20), 2 },
        { "column: no alignment keeps its left value", false, 0, fixed(20), 13 },
    };
    for (const auto& c : cases) {
        held<StackLayout> stack(c.horizontal ? StackLayout::ORIENTATION_HORIZONTAL : StackLayout::ORIENTATION_VERTICAL);
        childSetup setup;
        setup.width = c.horizontal ? fixed(30) : c.cross;
        setup.height = c.horizontal ? c.cross : fixed(30);
        setup.align = c.align;
        // The sides are in the order left, top, right, bottom. Near and far margins differ, so
        // using the wrong one would change the result.
        setup.margins = tBoxSides { 2, 2, 4, 4 };
        // 13 and 17 differ from each other and from the margins, so a start at either shows which
        // value the layout read.
        setup.left = 13;
        setup.top = 17;
        View* child = addChild(stack.get(), setup);
        runPass(stack.get(), 100, 100);
        EXPECT_EQ(c.horizontal ? child->getRect().y : child->getRect().x, c.expected) << c.name;
    }
}

// Three children of height 25, with the middle one varied. Hidden, it takes no room and the last
// child starts at 25; as a ghost it keeps its 25 and the last starts at 50.
TEST(StackLayout, HiddenChildrenLeaveNoGapGhostsKeepTheirPlace)
{
    for (int visibility : { VISIBILITY_HIDDEN, VISIBILITY_GHOST }) {
        held<StackLayout> stack(StackLayout::ORIENTATION_VERTICAL);
        childSetup setup;
        setup.height = fixed(25);
        addChild(stack.get(), setup);
        setup.visibility = visibility;
        addChild(stack.get(), setup);
        // The setup object is reused, so the visibility must be put back before the last child is
        // made.
        setup.visibility = VISIBILITY_SHOWN;
        View* last = addChild(stack.get(), setup);
        runPass(stack.get(), 50, 200);
        EXPECT_EQ(last->getRect().y, visibility == VISIBILITY_HIDDEN ? 25 : 50) << visibility;
    }
}

// The floating child is added between the two plain ones. If it took a place in the run, the last
// child would start at 30 + 50 = 80 instead of 30.
TEST(StackLayout, FloatingChildrenArePlacedInTheirOwnPass)
{
    held<StackLayout> stack(StackLayout::ORIENTATION_HORIZONTAL);
    childSetup plain;
    plain.width = fixed(30);
    View* a = addChild(stack.get(), plain);
    childSetup floating = plain;
    floating.floating = true;
    floating.width = fixed(50);
    // Right and bottom bits together put it in the far corner of the stack: x = 200 - 50 = 150 and
    // y = 100 - 10 = 90.
    floating.align = 0x200 | 0x2;
    View* f = addChild(stack.get(), floating);
    View* b = addChild(stack.get(), plain);
    runPass(stack.get(), 200, 100);
    EXPECT_EQ(a->getRect().x, 0);
    EXPECT_EQ(b->getRect().x, 30) << "the floating child takes no place in the run";
    EXPECT_EQ(text(f->getRect()), text(RectInt { 150, 90, 50, 10 }));
}

TEST(StackLayout, WrapContentStacksAlongTheAxis)
{
    // The outer row takes the size given to the pass, which leaves the inner stack free to wrap
    // its content.
    held<StackLayout> root(StackLayout::ORIENTATION_HORIZONTAL);
    auto* stack = new StackLayout(StackLayout::ORIENTATION_HORIZONTAL);
    stack->impl()->width = kWrap;
    stack->impl()->height = kWrap;
    root->addChild(stack);
    for (int size : { 30, 40, 50 }) {
        childSetup setup;
        setup.width = fixed(size);
        setup.height = fixed(size / 2);
        setup.margins = tBoxSides { 1, 1, 1, 1 };
        addChild(stack, setup);
    }
    runPass(root.get(), 400, 300);
    // Along the axis the sizes and margins add up: 120 + 3 * 2 = 126. Across it the tallest child
    // counts with its own margins: 50 / 2 + 2 = 27.
    EXPECT_EQ(stack->getMeasuredWidth(), 30 + 40 + 50 + 6);
    EXPECT_EQ(stack->getMeasuredHeight(), 25 + 2);
}

// The stack's width is not known until its children have been measured, so those that fill it, and
// the buttons inside the row, need sizes worked out from the final 400.
TEST(StackLayout, AWrappingStackGivesItsFinalWidthToTheRowsThatFillIt)
{
    // A box as wide as its widest content (at least 400) over a row of
    // three buttons separated by 1-pixel lines: the row fills the box and
    // the buttons share it.
    held<StackLayout> root(StackLayout::ORIENTATION_HORIZONTAL);
    auto* box = new StackLayout(StackLayout::ORIENTATION_VERTICAL);
    box->impl()->width = kWrap;
    box->impl()->height = kWrap;
    // The widest fixed content is 250, so the minimum decides the width.
    box->impl()->minwidth = 400;
    root->addChild(box);
    childSetup text;
    text.width = fixed(250);
    text.height = fixed(40);
    addChild(box, text);
    childSetup line;
    // An unset width with value 0 means filling the box here, not being 0 wide; the separator must
    // end up at 400.
    line.width = tLayoutParam { tLayoutParam::MODE_NOT_SET, 0 };
    line.height = fixed(1);
    View* separator = addChild(box, line);
    auto* row = new StackLayout(StackLayout::ORIENTATION_HORIZONTAL);
    row->impl()->width = tLayoutParam { tLayoutParam::MODE_NOT_SET, 0 };
    row->impl()->height = fixed(44);
    box->addChild(row);
    for (int i = 0; i < 3; ++i) {
        childSetup button;
        button.width = tLayoutParam { tLayoutParam::MODE_NOT_SET, 0 };
        button.height = tLayoutParam { tLayoutParam::MODE_NOT_SET, 0 };
        addChild(row, button);
        // Two lines between three buttons: none follows the last button.
        if (i < 2) {
            childSetup bar;
            bar.width = fixed(1);
            addChild(row, bar);
        }
    }
    runPass(root.get(), 1000, 800);
    EXPECT_EQ(box->getRect().width, 400);
    EXPECT_EQ(separator->getRect().width, 400);
    EXPECT_EQ(row->getRect().width, 400);
    // The two lines leave 398 for three buttons: 398 / 3 rounds down to 132, and the last one
    // takes 398 - 264 = 134.
    EXPECT_EQ(mainSizes(row, true), (std::vector<int> { 132, 1, 132, 1, 134 }));
}

// Changing the orientation marks the stack itself for layout and measuring, and gives the parent a
// different bit, 2, in both sets. The next pass depends on these marks to reach the stack.
TEST(StackLayout, SetHorizontalMarksTheStackAndItsAncestors)
{
    held<View> root;
    // The cast selects the constructor that takes a context; this one leaves the stack vertical.
    auto* stack = new StackLayout(static_cast<ResContext*>(nullptr));
    root->addChild(stack);
    // The first pass clears the marks left by construction and adding, so those seen later come
    // from setHorizontal.
    runPass(root.get(), 100, 100);
    ASSERT_EQ(stack->getOrientation(), StackLayout::ORIENTATION_VERTICAL);
    stack->setHorizontal();
    EXPECT_EQ(stack->getOrientation(), StackLayout::ORIENTATION_HORIZONTAL);
    EXPECT_EQ(stack->layoutDirty() & 0xC, 0xCu);
    EXPECT_EQ(stack->measureDirty() & 1, 1u);
    EXPECT_EQ(root->layoutDirty() & 2, 2u);
    EXPECT_EQ(root->measureDirty() & 2, 2u);
    const uint32_t before = root->measureDirty();
    // Clears the marks again. A second call with the same orientation must then leave them at 0,
    // which avoids a needless pass.
    runPass(root.get(), 100, 100);
    stack->setHorizontal();
    EXPECT_EQ(stack->measureDirty(), 0u) << "already horizontal: nothing marked (was " << before << ")";
}

// A child is stretched along an axis when its size there is match-parent or unset, or when the
// fill bit of that axis is set: 0x800 horizontally, 0x8 vertically. The centre bits 0x404 and the
// edge bit 0x100 do not stretch a fixed size. No pass is run, so the answer comes from the
// parameters alone.
TEST(StackLayout, IsChildStretchedByModeOrFillBits)
{
    held<StackLayout> stack(StackLayout::ORIENTATION_HORIZONTAL);
    const struct {
        tLayoutParam width;
        tLayoutParam height;
        int align;
        bool horizontally;
        bool vertically;
    } cases[] = {
        { kMatch, fixed(10), 0, true, false },
        { kUnset, kUnset, 0, true, true },
        { kWrap, kWrap, 0, false, false },
        { fixed(10), fixed(10), 0x800, true, false },
        { fixed(10), fixed(10), 0x8, false, true },
        { fixed(10), fixed(10), 0x404, false, false },
        { fixed(10), fixed(10), 0x100, false, false },
    };
    for (const auto& c : cases) {
        childSetup setup;
        setup.width = c.width;
        setup.height = c.height;
        setup.align = c.align;
        View* child = addChild(stack.get(), setup);
        EXPECT_EQ(stack->isChildStretched(child, 1), c.horizontally) << c.align;
        EXPECT_EQ(stack->isChildStretched(child, 2), c.vertically) << c.align;
        // The axis argument is 1 or 2, not a mask: 3 gives false even for the unset child, which
        // is stretched both ways.
        EXPECT_FALSE(stack->isChildStretched(child, 3));
    }
}

// The tag sets the starting orientation and the attribute overrides it, so hstack with orientation
// v ends up vertical. StackLayout without the attribute is vertical, and both h and horizontal are
// accepted.
TEST(StackLayout, TagsMakeStacksOfTheirOrientation)
{
    // Tests that build views from tags register them first themselves, so they do not depend on
    // another test having run before.
    registerControlTags();
    const struct {
        const char* xml;
        int orientation;
    } cases[] = {
        { "<StackLayout/>", StackLayout::ORIENTATION_VERTICAL },
        { "<StackLayout orientation=\"h\"/>", StackLayout::ORIENTATION_HORIZONTAL },
        { "<StackLayout orientation=\"horizontal\"/>", StackLayout::ORIENTATION_HORIZONTAL },
        { "<hstack/>", StackLayout::ORIENTATION_HORIZONTAL },
        { "<vstack/>", StackLayout::ORIENTATION_VERTICAL },
        { "<hstack orientation=\"v\"/>", StackLayout::ORIENTATION_VERTICAL },
    };
    for (const auto& c : cases) {
        std::unique_ptr<XmlNode> root(loadXmlResourceFromText(c.xml, strlen(c.xml)));
        ASSERT_TRUE(root) << c.xml;
        Component* made = Component::createComponent(root.get(), nullptr, nullptr);
        ASSERT_NE(made, nullptr) << c.xml;
        made->addRef();
        // Checks the kind before the cast below, which would not notice a component of another
        // class.
        ASSERT_TRUE(made->isKindOf(CLASSID_STACKLAYOUT)) << c.xml;
        EXPECT_EQ(static_cast<StackLayout*>(made)->getOrientation(), c.orientation) << c.xml;
        made->release();
    }
}

using StackWindow = windowtest::windowTest;

// A window is itself a vertical stack, so children added to it are shared out like those of any
// other: two fixed bars of 30 and a weighted body that gets the client height minus 60.
TEST_F(StackWindow, AWindowStacksItsChildrenVertically)
{
    Window* window = new Window();
    EXPECT_TRUE(window->isKindOf(CLASSID_STACKLAYOUT));
    EXPECT_EQ(window->getOrientation(), StackLayout::ORIENTATION_VERTICAL);
    childSetup bar;
    bar.width = kMatch;
    bar.height = fixed(30);
    View* top = addChild(window, bar);
    childSetup body;
    body.width = kMatch;
    body.height = kMatch;
    body.weight = 1;
    View* middle = addChild(window, body);
    View* bottom = addChild(window, bar);
    showWindow(300, 200, window);
    // Forces the layout now, so that the rectangles read below are those of the shown size.
    win->layoutIfNeeded(true);
    // Positions are checked from the client area's own start, so the test does not assume that it
    // begins at 0 or fills the whole window.
    const RectInt client = win->getClientRect();
    EXPECT_EQ(top->getRect().y, client.y);
    EXPECT_EQ(middle->getRect().y, client.y + 30);
    EXPECT_EQ(middle->getRect().height, client.height - 60);
    EXPECT_EQ(bottom->getRect().y, client.y + client.height - 30);
}
