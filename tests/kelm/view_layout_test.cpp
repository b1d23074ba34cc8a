// Measuring and laying out view trees, headless: sizes, placement by edge and
// gravity, floating children under scrolling, coordinate mapping, the areas
// inside a view and the incremental passes.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "kelm/view/layoutrules.h"
#include "kelm/core/matrix.h"
#include "kelmlog.h"
#include "viewtestsupport.h"

using namespace kelm;
using viewtest::held;
using viewtest::fixed;
using viewtest::kMatch;
using viewtest::kUnset;
using viewtest::kWrap;

namespace {

// A view that counts its measures and layouts and may stand in for content
// of a given size.
class probeView : public View {
public:
    // Measures that carry flag 0x100 still run but are left out of the count.
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override
    {
        if (!(flags & 0x100))
            ++m_measures;
        View::onMeasure(width, height, flags);
    }
    // Stands in for real content once setContent() has been called; until then the base class
    // answers.
    RectInt measureContentSize(const tMeasureSpec& width) override
    {
        return m_hasContent ? m_content : View::measureContentSize(width);
    }
    void onDidLayout() override { ++m_layouts; }
    // Marks the view for both measuring and layout, so that the next pass with unchanged specs
    // still visits it and picks up the new size.
    void setContent(int width, int height)
    {
        m_hasContent = true;
        m_content = RectInt { 0, 0, width, height };
        markNeedsMeasure(true);
        requestLayout();
    }
    // Clears the counts but keeps the content, so that a second pass can be watched on its own.
    void resetCounts()
    {
        m_measures = 0;
        m_layouts = 0;
    }

    int m_measures { 0 };
    int m_layouts { 0 };
    bool m_hasContent { false };
    RectInt m_content;
};

// Width and height must be given; the rest may be left off in the tables. Margins run left, top,
// right, bottom, and a maximum of 0 means no limit.
struct childSetup {
    tLayoutParam width;
    tLayoutParam height;
    int align { 0 };
    tBoxSides margins {};
    int maxwidth { 0 };
    int maxheight { 0 };
};

// Everything is set before the child is added, and children keep the order of the calls, which
// decides how they stack.
probeView* addProbe(View* parent, const childSetup& setup, const char* name = nullptr)
{
    auto* child = new probeView();
    if (name)
        child->setName(name);
    child->impl()->width = setup.width;
    child->impl()->height = setup.height;
    child->setAlign(setup.align);
    child->setMargins(setup.margins);
    child->impl()->maxwidth = setup.maxwidth;
    child->impl()->maxheight = setup.maxheight;
    parent->addChild(child);
    return child;
}

void sizeRoot(View* root, int width, int height, int padding = 0)
{
    root->impl()->width = fixed(width);
    root->impl()->height = fixed(height);
    root->setPaddings(tBoxSides { padding, padding, padding, padding });
}

// A fixed root gets exactly its size; any other is offered 1000, which is more than the wrapped
// content in these tests needs.
tMeasureSpec windowSpec(const tLayoutParam& param)
{
    if (param.mode == tLayoutParam::MODE_FIXED)
        return tMeasureSpec { tMeasureSpec::MODE_EXACT, param.value };
    return tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, 1000 };
}

// One pass as the window runs it.
void runPass(View* root)
{
    root->measure(windowSpec(root->getWidthParam()), windowSpec(root->getHeightParam()), 0);
    // The root is placed at the size it measured and not at the size offered, so a wrapping root
    // gets its wrapped rectangle.
    root->layout(RectInt { 0, 0, root->getMeasuredWidth(), root->getMeasuredHeight() }, 0);
}

// Rectangles are compared as "x,y,width,height" text, so that a failure prints both in full.
std::string text(const RectInt& r)
{
    return r.toString().c_str();
}

} // namespace

TEST(ViewLayoutRules, ChildConstraintsFollowTheParametersMode)
{
    // A match takes what is left, and 100 less 130 stops at 0 instead of going negative. A fixed
    // size ignores the parent. Unset and wrap are offered the remaining 90 with mode 0, whichever
    // mode the parent has. A mode outside the known ones, here 4, is treated like a match and its
    // value 7 is ignored.
    const struct {
        tMeasureSpec parent;
        int used;
        tLayoutParam param;
        tMeasureSpec expected;
    } cases[] = {
        { { 2, 100 }, 130, kMatch, { 2, 0 } },
        { { 0, 100 }, 10, fixed(40), { 2, 40 } },
        { { 2, 100 }, 10, kUnset, { 0, 90 } },
        { { 0, 100 }, 10, kWrap, { 0, 90 } },
        { { 2, 100 }, 10, tLayoutParam { 4, 7 }, { 2, 90 } },
        { { 2, 100 }, 0, fixed(0), { 2, 0 } },
    };
    for (const auto& c : cases) {
        const tMeasureSpec made = tviewimpl::makeChildMeasureSpec(c.parent, c.used, c.param);
        EXPECT_EQ(made.mode, c.expected.mode) << c.param.mode << " used " << c.used;
        EXPECT_EQ(made.size, c.expected.size) << c.param.mode << " used " << c.used;
    }
}

TEST(ViewLayoutRules, StretchingComesFromTheChildsOwnParametersAndAlignment)
{
    // One centre bit alone stretches the other axis: 0x4 stretches horizontally and 0x400
    // vertically, while 0x404 stretches neither way. An edge bit stretches across its edge, so 0x1
    // goes with the width and 0x200 with the height. In the first row the match adds the width to
    // what the left edge stretches.
    const struct {
        tLayoutParam width;
        tLayoutParam height;
        int align;
        bool horizontally;
        bool vertically;
    } cases[] = {
        { kMatch, fixed(10), 0x100, true, true },
        { fixed(10), fixed(10), 0x404, false, false },
        { fixed(10), fixed(10), 0x4, true, false },
        { fixed(10), fixed(10), 0x400, false, true },
        { fixed(10), fixed(10), 0x1, true, false },
        { fixed(10), fixed(10), 0x200, false, true },
        { fixed(10), fixed(10), 0x800, true, false },
        { fixed(10), fixed(10), 0x8, false, true },
        { kUnset, kUnset, 0, true, true },
        { kWrap, kWrap, 0, false, false },
        { kWrap, kWrap, 0x808, true, true },
    };
    for (const auto& c : cases) {
        const tLayoutParam none {};
        EXPECT_EQ(isLayoutStretched(none, none, c.width, c.height, 1, c.align), c.horizontally) << c.align;
        EXPECT_EQ(isLayoutStretched(none, none, c.width, c.height, 2, c.align), c.vertically) << c.align;
        // Asking for both axes at once is answered with yes if either one is stretched.
        EXPECT_EQ(isLayoutStretched(none, none, c.width, c.height, 3, c.align), c.horizontally || c.vertically);
    }
}

TEST(ViewMeasure, OneChildInAPaddedParentGetsItsSizeAndPlace)
{
    // The parent is 200 x 100 with paddings of 5: its client area is
    // (5, 5, 190, 90).
    const struct {
        const char* name;
        childSetup setup;
        RectInt content;   // empty: none
        // A limit of 0 is no limit. When the two conflict the maximum wins: content 40 wide with
        // minimum 50 and maximum 40 stays at 40.
        int limits[4];     // minwidth, maxwidth, minheight, maxheight
        int fixedLeft;
        int fixedTop;
        // Centring uses the client area: 5 + (190 - 30) / 2 = 85 and 5 + (90 - 20) / 2 = 40. A
        // match starts inside the paddings and gives up its margins, 190 - 2 - 4 = 184. Children
        // that are neither stretched nor aligned sit at their left and top values instead, so the
        // paddings and margins do not move them.
        RectInt expected;
    } cases[] = {
        { "fixed keeps its left and top values", { fixed(30), fixed(20) }, {}, {}, 7, 9, { 7, 9, 30, 20 } },
        { "match fills the client area", { kMatch, kMatch }, {}, {}, 0, 0, { 5, 5, 190, 90 } },
        { "unset fills like match", { kUnset, kUnset }, {}, {}, 0, 0, { 5, 5, 190, 90 } },
        { "margins come off a match", { kMatch, kMatch, 0, { 2, 3, 4, 5 } }, {}, {}, 0, 0, { 7, 8, 184, 82 } },
        { "wrap takes the content", { kWrap, kWrap }, { 0, 0, 40, 10 }, {}, 0, 0, { 0, 0, 40, 10 } },
        { "minimum raises", { kWrap, kWrap }, { 0, 0, 40, 10 }, { 60, 0, 12, 0 }, 0, 0, { 0, 0, 60, 12 } },
        { "maximum lowers", { kWrap, kWrap }, { 0, 0, 40, 10 }, { 0, 30, 0, 5 }, 0, 0, { 0, 0, 30, 5 } },
        { "maximum wins over minimum", { kWrap, kWrap }, { 0, 0, 40, 10 }, { 50, 40, 0, 0 }, 0, 0, { 0, 0, 40, 10 } },
        { "maximum caps a match", { kMatch, kMatch }, {}, { 0, 100, 0, 50 }, 0, 0, { 5, 5, 100, 50 } },
        { "centred both ways", { fixed(30), fixed(20), 0x404 }, {}, {}, 0, 0, { 85, 40, 30, 20 } },
        { "centred vertically only spans nothing but centres",
            { fixed(30), fixed(20), 0x4 }, {}, {}, 0, 0, { 5, 40, 30, 20 } },
        { "centred horizontally only", { fixed(30), fixed(20), 0x400 }, {}, {}, 0, 0, { 85, 5, 30, 20 } },
        { "fill flags stretch", { kWrap, kWrap, 0x808 }, { 0, 0, 40, 10 }, {}, 0, 0, { 5, 5, 190, 90 } },
        { "wrap with margins keeps them out of the size",
            { kWrap, kWrap, 0, { 3, 3, 3, 3 } }, { 0, 0, 40, 10 }, {}, 0, 0, { 0, 0, 40, 10 } },
    };
    for (const auto& c : cases) {
        held<View> root;
        sizeRoot(root.get(), 200, 100, 5);
        probeView* child = addProbe(root.get(), c.setup);
        if (!c.content.isEmpty())
            child->setContent(c.content.width, c.content.height);
        // These replace the maximums that addProbe() took from the setup, so a case gives its
        // limits here.
        child->impl()->minwidth = c.limits[0];
        child->impl()->maxwidth = c.limits[1];
        child->impl()->minheight = c.limits[2];
        child->impl()->maxheight = c.limits[3];
        // Only the value is written; the mode keeps its default.
        child->impl()->left.value = c.fixedLeft;
        child->impl()->top.value = c.fixedTop;
        runPass(root.get());
        EXPECT_EQ(text(child->getRect()), text(c.expected)) << c.name;
        EXPECT_EQ(child->getMeasuredWidth(), c.expected.width) << c.name;
        EXPECT_EQ(root->getMeasuredWidth(), 200) << c.name;
        // A finished pass has to clear the marks, or the next one would do the work again.
        EXPECT_EQ(child->layoutDirty(), 0u) << c.name;
        EXPECT_EQ(child->measureDirty(), 0u) << c.name;
    }
}

TEST(ViewMeasure, ACentredBoxLandsInTheMiddleOfASmallClientArea)
{
    held<View> root;
    sizeRoot(root.get(), 15, 15);
    probeView* child = addProbe(root.get(), { fixed(10), fixed(10), 0x404 });
    runPass(root.get());
    // The space left over is 15 - 10 = 5; half of it is rounded down to 2.
    EXPECT_EQ(text(child->getRect()), "2,2,10,10");
}

TEST(ViewMeasure, WrappingParentsSizeFromChildrenStackedOrPlaced)
{
    // The left stack is 5 + 30 + (1 + 40 + 2) + 5 = 83 wide and 25 + 10 = 35 high. The top stack
    // is 20 + (2 + 25 + 3) = 50 high and as wide as its widest child. The placed children overlap
    // at 0, so the larger one decides: 30 + 8 by 20 + 8.
    const struct {
        const char* name;
        std::vector<childSetup> children;
        int padding;
        int expectedWidth;
        int expectedHeight;
    } cases[] = {
        // Left-aligned children stack their widths; the height follows the
        // tallest reach.
        { "left stack", { { fixed(30), fixed(20), 0x100 }, { fixed(40), fixed(25), 0x100, { 1, 0, 2, 0 } } }, 5, 83,
            35 },
        // Top-aligned children stack their heights.
        { "top stack", { { fixed(30), fixed(20), 0x1 }, { fixed(40), fixed(25), 0x1, { 0, 2, 0, 3 } } }, 0, 40, 50 },
        // Unaligned fixed children reach to their position plus extent.
        { "placed", { { fixed(30), fixed(20) }, { fixed(10), fixed(10) } }, 4, 38, 28 },
    };
    for (const auto& c : cases) {
        held<View> root;
        // A wrapping root is offered 1000 each way by windowSpec(), so the result comes from the
        // children.
        root->impl()->width = kWrap;
        root->impl()->height = kWrap;
        root->setPaddings(tBoxSides { c.padding, c.padding, c.padding, c.padding });
        for (const childSetup& setup : c.children)
            addProbe(root.get(), setup);
        runPass(root.get());
        EXPECT_EQ(root->getMeasuredWidth(), c.expectedWidth) << c.name;
        EXPECT_EQ(root->getMeasuredHeight(), c.expectedHeight) << c.name;
    }
}

TEST(ViewMeasure, AWrappingViewMeasuresItsMatchingChildAgainstTheWrappedSize)
{
    held<View> root;
    sizeRoot(root.get(), 300, 300);
    probeView* box = addProbe(root.get(), { kWrap, kWrap });
    probeView* content = addProbe(box, { fixed(50), fixed(30) });
    probeView* filler = addProbe(box, { kMatch, kMatch });
    runPass(root.get());
    // The filler follows the box's wrapped size, which its sibling sets.
    EXPECT_EQ(box->getMeasuredWidth(), 50);
    // Its size depends on the box and the box's size on the children, so it is measured once more
    // when the wrapped size is known.
    EXPECT_EQ(filler->m_measures, 2);
    EXPECT_EQ(text(box->getRect()), "0,0,50,30");
    EXPECT_EQ(text(filler->getRect()), "0,0,50,30");
    EXPECT_EQ(text(content->getRect()), "0,0,50,30");
}

TEST(ViewLayout, EdgeAlignedChildrenStackFromTheirEdgesInward)
{
    const struct {
        const char* name;
        int padding;
        std::vector<childSetup> children;
        // One entry per child, in child order. Right- and bottom-aligned children are placed from
        // the last to the first, so that they read in child order: of widths 20 and 30 in a root
        // of 100, the second goes to 100 - 30 = 70 and the first to 70 - 20 = 50.
        std::vector<int> expectedX;
        std::vector<int> expectedY;
    } cases[] = {
        { "two left then a right", 5, { { fixed(30), kUnset, 0x100 }, { fixed(40), kUnset, 0x100 },
                                           { fixed(20), kUnset, 0x200 } },
            { 5, 35, 75 }, { 5, 5, 5 } },
        { "right-aligned read in child order", 0, { { fixed(20), kUnset, 0x200 }, { fixed(30), kUnset, 0x200 } },
            { 50, 70 }, { 0, 0 } },
        { "three right-aligned", 0,
            { { fixed(10), kUnset, 0x200 }, { fixed(20), kUnset, 0x200 }, { fixed(30), kUnset, 0x200 } },
            { 40, 50, 70 }, { 0, 0, 0 } },
        { "top after left starts at the running left edge", 0,
            { { fixed(30), kUnset, 0x100 }, { kUnset, fixed(10), 0x1 } }, { 0, 30 }, { 0, 0 } },
        { "bottom-aligned read in child order", 0,
            { { kUnset, fixed(10), 0x2 }, { kUnset, fixed(20), 0x2 } }, { 0, 0 }, { 70, 80 } },
        { "fill goes after every edge", 2,
            { { kUnset, kUnset }, { fixed(30), kUnset, 0x100 }, { kUnset, fixed(10), 0x1 } }, { 32, 2, 32 },
            { 12, 2, 2 } },
        { "margins push along the edge", 0,
            { { fixed(30), kUnset, 0x100, { 2, 1, 3, 0 } }, { fixed(10), kUnset, 0x100, { 4, 0, 0, 0 } } },
            { 2, 39 }, { 1, 0 } },
        // The far edges keep their margins too: bottom margin 5 and top 3,
        // right margin 6 and left 2, each with a second child stacked inward.
        { "bottom margins", 0,
            { { kUnset, fixed(10), 0x2, { 0, 3, 0, 5 } }, { kUnset, fixed(20), 0x2, { 0, 1, 0, 4 } } }, { 0, 0 },
            { 60, 76 } },
        { "right margins", 0,
            { { fixed(10), kUnset, 0x200, { 2, 0, 6, 0 } }, { fixed(20), kUnset, 0x200, { 1, 0, 3, 0 } } },
            { 60, 77 }, { 0, 0 } },
        // Gravity on the other axis: a top child that also has the right bit,
        // and a left child that also has the bottom bit.
        { "top with right bit", 0, { { fixed(20), fixed(10), 0x1201, {}, 20, 0 } }, { 80 }, { 0 } },
        { "left with bottom bit", 0, { { fixed(20), fixed(10), 0x102, {}, 0, 10 } }, { 0 }, { 90 } },
    };
    // Margins add up along the edge. On the left, the second child starts at 2 + 30 + 3 + 4 = 39.
    // At the bottom, the last child goes to 100 - 4 - 20 = 76, its top margin moves the edge to
    // 75, and the first child lands at 75 - 5 - 10 = 60. The fill child comes first in its list,
    // yet it is placed after the edges at 2 + 30 = 32 and 2 + 10 = 12.
    for (const auto& c : cases) {
        held<View> root;
        sizeRoot(root.get(), 100, 100, c.padding);
        // Kept in the order of the setups, so that one index fits the child and both expected
        // lists.
        std::vector<probeView*> children;
        for (const childSetup& setup : c.children)
            children.push_back(addProbe(root.get(), setup));
        runPass(root.get());
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->getRect().x, c.expectedX[i]) << c.name << " child " << i;
            EXPECT_EQ(children[i]->getRect().y, c.expectedY[i]) << c.name << " child " << i;
        }
    }
}

TEST(ViewLayout, EdgeAlignedChildrenAreMeasuredInTheSpaceTheirNeighboursLeave)
{
    held<View> root;
    sizeRoot(root.get(), 200, 100, 5);
    // The order of the three matters, because each edge child takes its space from what the
    // earlier ones left.
    probeView* left = addProbe(root.get(), { fixed(30), kUnset, 0x100, { 2, 0, 3, 0 } });
    probeView* top = addProbe(root.get(), { kUnset, fixed(10), 0x1 });
    probeView* right = addProbe(root.get(), { kMatch, kUnset, 0x200 });
    runPass(root.get());
    // The top child spans what the left child leaves: 200 - 10 - 35.
    EXPECT_EQ(top->getMeasuredWidth(), 155);
    // The left child comes first, so it gets the full client height, 100 - 10.
    EXPECT_EQ(left->getMeasuredHeight(), 90);
    // Match-parent width makes the right child stretched both ways: it fills
    // what is left after both edges.
    EXPECT_EQ(text(right->getRect()), "40,15,155,80");
}

TEST(ViewLayout, HiddenChildrenAreLeftOutAndGhostsKeepTheirSpace)
{
    held<View> root;
    sizeRoot(root.get(), 100, 100);
    probeView* hidden = addProbe(root.get(), { fixed(30), kUnset, 0x100 });
    probeView* ghost = addProbe(root.get(), { fixed(20), kUnset, 0x100 });
    probeView* last = addProbe(root.get(), { fixed(10), kUnset, 0x100 });
    // Both are changed after being added but before the first pass, so neither has an old
    // rectangle that could hide a mistake.
    hidden->setVisibility(VISIBILITY_HIDDEN);
    ghost->setVisibility(VISIBILITY_GHOST);
    runPass(root.get());
    // A hidden child is not even measured.
    EXPECT_EQ(hidden->m_measures, 0);
    EXPECT_EQ(ghost->getRect().x, 0);
    // The ghost's 20 pixels stay reserved, while the hidden child's 30 do not.
    EXPECT_EQ(last->getRect().x, 20);
    // The width counts the ghost and the last child, 20 + 10, and the height is that of the
    // stretched children.
    EXPECT_EQ(text(root->getContentBounds()), "0,0,30,100");
}

TEST(ViewLayout, FloatingChildrenStayInTheVisibleAreaWhileTheContentScrolls)
{
    held<View> root;
    sizeRoot(root.get(), 100, 100, 3);
    probeView* content = addProbe(root.get(), { kUnset, fixed(400), 0x1 });
    probeView* badge = addProbe(root.get(), { fixed(20), fixed(10) });
    badge->impl()->left.value = 7;
    badge->impl()->top.value = 9;
    // This child starts to float after it has been added and the footer below before; the first
    // pass must place both as floating.
    badge->impl()->isFloat = true;
    probeView* footer = new probeView();
    footer->impl()->isFloat = true;
    footer->impl()->width = kUnset;
    footer->impl()->height = fixed(12);
    footer->setAlign(0x2);
    root->addChild(footer);
    runPass(root.get());
    EXPECT_EQ(text(badge->getRect()), "7,9,20,10");
    // The footer sits above the bottom padding: 100 - 3 - 12 = 85, and it spans 100 - 6 = 94.
    EXPECT_EQ(text(footer->getRect()), "3,85,94,12");
    EXPECT_EQ(text(content->getRect()), "3,3,94,400");

    const struct {
        int scrollY;
    } steps[] = { { 30 }, { 120 }, { 0 } };
    for (const auto& step : steps) {
        // No pass follows: scrollTo() itself has to move the floating children. The last step goes
        // back to 0 to show that the offset is not added up over the steps.
        root->scrollTo(0, step.scrollY);
        // Rectangles are in content coordinates, so a floating child must move with the offset to
        // stay put on screen: at 30 the badge goes to 39, and mapping takes the 30 off again.
        EXPECT_EQ(badge->getRect().y, 9 + step.scrollY);
        EXPECT_EQ(footer->getRect().y, 85 + step.scrollY);
        EXPECT_EQ(content->getRect().y, 3) << "content scrolls with the offset";
        EXPECT_EQ(View::mapPointToAncestor(badge, nullptr, 0, 0).y, 9) << "same place on screen";
    }
    // A forced layout while scrolled keeps them in the visible area too.
    root->scrollTo(0, 50);
    root->layout(root->getRect(), 1);
    // 9 + 50 for the badge and 85 + 50 for the footer: the offset is counted once, though
    // scrolling had already moved them.
    EXPECT_EQ(badge->getRect().y, 59);
    EXPECT_EQ(footer->getRect().y, 135);
}

TEST(ViewMeasure, ChangingOneChildsContentRemeasuresOnlyItsPath)
{
    held<probeView> root;
    sizeRoot(root.get(), 300, 300);
    probeView* columnA = addProbe(root.get(), { fixed(100), kUnset, 0x100 }, "A");
    probeView* columnB = addProbe(root.get(), { fixed(100), kUnset, 0x100 }, "B");
    // Rows 0 and 1 belong to column A, rows 2 and 3 to column B.
    std::vector<probeView*> rows;
    for (View* column : { static_cast<View*>(columnA), static_cast<View*>(columnB) }) {
        for (int i = 0; i < 2; ++i) {
            probeView* row = addProbe(column, { kUnset, kWrap, 0x1 });
            row->setContent(50, 20);
            rows.push_back(row);
        }
    }
    runPass(root.get());
    EXPECT_EQ(text(rows[1]->getRect()), "0,20,100,20");
    std::vector<probeView*> all { root.get(), columnA, columnB };
    all.insert(all.end(), rows.begin(), rows.end());
    // Forgets the first pass, which visits every view, so that the counts below belong to the
    // second.
    for (probeView* view : all)
        view->resetCounts();

    rows[0]->setContent(50, 35);
    // Uses the same specs as before, so any measuring comes from the marks that setContent() left
    // and not from a new size.
    root->measure(root->lastWidthSpec(), root->lastHeightSpec(), 0);
    root->layout(root->getRect(), 0);

    EXPECT_EQ(text(rows[1]->getRect()), "0,35,100,20");
    // Row 1 keeps its size and is only moved from 20 to 35, so it is laid out but not measured.
    // Column A keeps its size too, which leaves the root and column B with nothing to do.
    const struct {
        probeView* view;
        int measures;
        int layouts;
    } expected[] = {
        { root.get(), 0, 0 },
        { columnA, 1, 1 },
        { rows[0], 1, 1 },
        { rows[1], 0, 1 },
        { columnB, 0, 0 },
        { rows[2], 0, 0 },
        { rows[3], 0, 0 },
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.view->m_measures, e.measures) << e.view->getName().c_str() << " row0 " << (e.view == rows[0]);
        EXPECT_EQ(e.view->m_layouts, e.layouts) << e.view->getName().c_str() << " row0 " << (e.view == rows[0]);
    }
}

namespace {

// A scroll bar whose measure always asks its view to measure again, and a
// view that always marks its bar: they never settle.
class restlessBar : public View {
public:
    // The height switches between 21 and 20 from one round to the next, so it never matches the
    // last one, and the parent is marked again after each measure. The size is set after the base
    // class has run, or the base would overwrite it.
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override
    {
        View::onMeasure(width, height, flags);
        ++m_rounds;
        setMeasureSize(10, 20 + m_rounds % 2);
        getParent()->markNeedsMeasure(true);
    }
    int m_rounds { 0 };
};

class barOwner : public View {
public:
    // Marks the bar after measuring itself, so the bar is due again in the next round. The bar
    // must be in place before the first measure, as it is used without a null check.
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override
    {
        View::onMeasure(width, height, flags);
        impl()->vScrollbarView->markNeedsMeasure(false);
    }
};

} // namespace

TEST(ViewMeasure, AViewThatNeverSettlesStopsAfterEightRoundsWithAnAssertionLine)
{
    held<barOwner> root;
    sizeRoot(root.get(), 100, 100);
    auto* bar = new restlessBar();
    // The bar is wired up by hand with its parent, the view pointer and the shown flag instead of
    // being added as a child.
    bar->impl()->width = fixed(10);
    bar->impl()->setParent(root.get());
    root->impl()->vScrollbarView = bar;
    root->impl()->vScrollbarShown = true;
    root->impl()->vScrollbarSpace = 10;

    // The capture starts before the measure, so that the assertion line lands in it.
    kelmtest::traceCapture log("oscillate");
    root->measure(tMeasureSpec { 0, 100 }, tMeasureSpec { 0, 100 }, 0);
    // The bar is measured once per round, so its count shows where the loop was cut off.
    EXPECT_EQ(bar->m_rounds, 8);
    EXPECT_TRUE(log.contains("A/view_measure.cpp")) << log.text();
    EXPECT_TRUE(log.contains("View::measure(),not settled after 8 rounds")) << log.text();
    // Giving up still clears the marks, so the view does not stay due for measuring.
    EXPECT_EQ(root->measureDirty(), 0u);
}

TEST(ViewMeasure, WrappedTextGrowsTallerWhenItNeedsMoreLines)
{
    held<View> root;
    sizeRoot(root.get(), 120, 400);
    auto* label = new View();
    label->impl()->width = kUnset;
    label->impl()->height = kWrap;
    // With its width unset, a top-aligned child spans the root's 120, which is the width the text
    // wraps at.
    label->setAlign(0x1);
    root->addChild(label);
    label->setText(TWideString(u"short"));
    runPass(root.get());
    const int oneLine = label->getMeasuredHeight();
    // A height of 0 would make the comparison with two lines below meaningless.
    ASSERT_GT(oneLine, 0);
    label->setText(TWideString(u"a much longer caption that has to wrap over several lines of this narrow box"));
    // The specs are unchanged, so setText() must have marked the label for the new height to show.
    root->measure(root->lastWidthSpec(), root->lastHeightSpec(), 0);
    root->layout(root->getRect(), 0);
    // Taller than two lines, which means the text wrapped at least twice.
    EXPECT_GT(label->getMeasuredHeight(), 2 * oneLine);
    EXPECT_EQ(label->getRect().height, label->getMeasuredHeight());
    EXPECT_EQ(label->getRect().width, 120);
}

TEST(ViewMeasure, LayoutParameterSettersMarkWhatChanged)
{
    held<View> root;
    sizeRoot(root.get(), 100, 100);
    probeView* child = addProbe(root.get(), { fixed(10), fixed(10), 0x404 });
    // Written directly, so the alignment is still 0x404 when the setter below runs.
    child->impl()->left = fixed(5);
    runPass(root.get());
    ASSERT_EQ(child->measureDirty(), 0u);

    child->setSize(10, 10);
    EXPECT_EQ(child->measureDirty(), 0u) << "same size changes nothing";
    child->setWidth(-4);
    // A negative width is stored as 0.
    EXPECT_EQ(child->getWidthParam().value, 0);
    EXPECT_EQ(child->measureDirty(), 0x11u);
    // The mark has to reach the parent as well, or a pass starting at the root would not find the
    // child.
    EXPECT_EQ(root->measureDirty() & 1u, 1u);
    // The child was centred both ways. The horizontal bit 0x400 goes because the left value is
    // fixed, and the vertical 0x4 stays because the top is not.
    EXPECT_EQ(child->getAlign(), 0x4) << "a fixed left drops the horizontal alignment";

    runPass(root.get());
    const RectInt at = child->getRect();
    // Both parameters are cleared so that the next call can show whether it writes them.
    child->impl()->left = kUnset;
    child->impl()->top = kUnset;
    child->setPosition(at.x, at.y);
    EXPECT_EQ(child->getLeftParam().mode, tLayoutParam::MODE_NOT_SET) << "already there";
    // A move by one pixel fixes the left parameter at the new place.
    child->setPosition(at.x + 1, at.y);
    EXPECT_EQ(child->getLeftParam().mode, tLayoutParam::MODE_FIXED);
    EXPECT_EQ(child->getLeftParam().value, at.x + 1);
}

TEST(ViewGeometry, PointsMapThroughOriginsAndScrollOffsetsBothWays)
{
    held<viewtest::RecordingWindow> window;
    // The rectangles are written directly and no layout runs, so the mapping works on exactly
    // these numbers.
    window->impl()->rect = RectInt { 0, 0, 400, 300 };
    auto* parent = new View();
    window->addChild(parent);
    parent->impl()->rect = RectInt { 30, 40, 200, 200 };
    auto* child = new View();
    parent->addChild(child);
    child->impl()->rect = RectInt { 10, 20, 50, 50 };

    const struct {
        int parentScrollY;
        int windowScrollX;
        PointInt inParent;
        // Where the point shows after the window's own scrolling: 5 + 10 + 30 = 45 across and 5 +
        // 20 + 40 = 65 down, less 100 when the parent is scrolled and less 7 across when the
        // window is.
        PointInt inWindow;
    } cases[] = {
        { 0, 0, { 15, 25 }, { 45, 65 } },
        { 100, 0, { 15, 25 }, { 45, -35 } },
        { 100, 7, { 15, 25 }, { 38, -35 } },
    };
    for (const auto& c : cases) {
        parent->impl()->scrollY = c.parentScrollY;
        window->impl()->scrollX = c.windowScrollX;
        const PointInt p = View::mapPointToAncestor(child, parent, 5, 5);
        // A parent's own offset does not count in its content coordinates, so this stays at (15,
        // 25) in all three cases.
        EXPECT_EQ(p, c.inParent);
        // The window's content coordinates: the window's own scroll is not
        // crossed.
        const PointInt w = View::mapPointToAncestor(child, window.get(), 5, 5);
        // The table has the window's scroll taken off and the mapping does not, so it is added
        // back: 38 + 7 = 45.
        EXPECT_EQ(w.x, c.inWindow.x + c.windowScrollX) << c.parentScrollY;
        EXPECT_EQ(w.y, c.inWindow.y + 0) << c.parentScrollY;
        // Mapping back must undo every offset, and mapping a view to itself changes nothing.
        EXPECT_EQ(View::mapPointToDescendant(window.get(), child, w.x, w.y), (PointInt { 5, 5 }));
        EXPECT_EQ(View::mapPointToDescendant(child, child, 5, 5), (PointInt { 5, 5 }));
        const RectInt r = View::mapRectToAncestor(child, window.get(), RectInt { 5, 5, 8, 9 });
        // Only the origin moves; width and height stay as they are.
        EXPECT_EQ(text(r), text(RectInt { w.x, w.y, 8, 9 }));
        EXPECT_EQ(text(View::mapRectToDescendant(window.get(), child, r)), "5,5,8,9");
    }
    // The grandparent case: a child at (10, 20) in a parent at (0, 0)
    // scrolled by (0, 100).
    parent->impl()->rect = RectInt { 0, 0, 200, 200 };
    parent->impl()->scrollY = 100;
    window->impl()->scrollX = 0;
    EXPECT_EQ(View::mapPointToAncestor(child, window.get(), 5, 5), (PointInt { 15, -75 }));
    EXPECT_EQ(View::mapPointToDescendant(window.get(), child, 15, -75), (PointInt { 5, 5 }));

    EXPECT_EQ(child->getWindow(), window.get());
    // The child's top is 20, less the parent's offset of 100.
    EXPECT_EQ(text(child->getRectInWindow()), "10,-80,50,50");
    EXPECT_EQ(child->getWindowTop(), -80);
    // Without a window the view's own rectangle is returned, but its window top is 0 and not its
    // own 4.
    held<View> loose;
    loose->impl()->rect = RectInt { 3, 4, 5, 6 };
    EXPECT_EQ(text(loose->getRectInWindow()), "3,4,5,6");
    EXPECT_EQ(loose->getWindowTop(), 0);
}

TEST(ViewGeometry, AreasInsideAView)
{
    held<View> view;
    tviewimpl* d = view->impl();
    d->rect = RectInt { 0, 0, 100, 50 };
    view->setPaddings(tBoxSides { 4, 4, 4, 4 });
    d->vScrollbarShown = true;
    d->vScrollbarSpace = 12;
    // 100 - 8 - 12 = 80 wide and 50 - 8 = 42 high: paddings and the vertical bar both come off.
    EXPECT_EQ(text(view->getClientRect()), "4,4,80,42");
    d->hScrollbarShown = true;
    // More than the 42 pixels that are left, to force the height below zero.
    d->hScrollbarSpace = 60;
    EXPECT_EQ(text(view->getClientRect()), "4,4,80,0") << "never negative";
    d->hScrollbarShown = false;
    // Paddings and the scroll bar do not count here, so without text margins this is the whole
    // view.
    EXPECT_EQ(text(view->getTextMarginRect()), "0,0,100,50");
    d->textMarginLeft = 1;
    d->textMarginTop = 2;
    d->textMarginRight = 3;
    d->textMarginBottom = 4;
    // The text margins come off the client area: 80 - 1 - 3 = 76 and 42 - 2 - 4 = 36.
    EXPECT_EQ(text(view->getTextClientRect()), "5,6,76,36");
    EXPECT_EQ(text(view->getTextMarginRect()), "1,2,96,44");
    d->scrollInsetTop = 20;
    d->scrollInsetLeft = 5;
    // The scroll insets come off the text margin rectangle, and the bar does not: 1 + 5 = 6, 2 +
    // 20 = 22, 96 - 5 = 91 and 44 - 20 = 24.
    EXPECT_EQ(text(view->getScrollViewRect()), "6,22,91,24");
}

TEST(ViewGeometry, DrawBoundsGrowByShadowAndTransform)
{
    held<View> parent;
    parent->impl()->rect = RectInt { 0, 0, 100, 100 };
    auto* view = new View();
    parent->addChild(view);
    tviewimpl* d = view->impl();
    d->rect = RectInt { 10, 10, 50, 20 };
    d->shadowSize = 3;
    // The box grows by twice the shadow size on each side: 10 - 6 = 4 and 50 + 12 = 62.
    EXPECT_EQ(text(view->getDrawBoundsInParent()), "4,4,62,32");
    d->shadowSize = 0;

    const struct {
        float scale;
        int translationX;
        const char* mapped;
        // Once transformed, the bounds cover the old and the new place. Moved by 5, the box spans
        // 15..65; with one pixel around it that is 14..66, and united with the old 10..60 it is
        // 10..66, or 56 wide. The scaled box would start at -16, but the bounds are cut at the
        // parent's edge.
        const char* drawBounds;
    } cases[] = {
        { 1, 0, "10,10,50,20", "10,10,50,20" },
        { 1, 5, "15,10,50,20", "10,9,56,22" },
        // Scaled by 2 about the centre (25, 10).
        { 2, 0, "-15,0,100,40", "0,0,86,41" },
    };
    for (const auto& c : cases) {
        d->scaleX = c.scale;
        d->scaleY = c.scale;
        d->translationX = c.translationX;
        EXPECT_EQ(text(view->mapRectByTransform(d->rect)), c.mapped) << c.scale << "," << c.translationX;
        EXPECT_EQ(text(view->getDrawBoundsInParent()), c.drawBounds) << c.scale << "," << c.translationX;
    }
    // The transform is undone, so that the clipping below is checked by itself.
    d->scaleX = 1;
    d->scaleY = 1;
    d->translationX = 0;
    // A child partly outside its parent is visible only inside it.
    d->rect = RectInt { 80, 90, 50, 20 };
    // The parent ends at 100, which leaves 20 of the width and 10 of the height, given in the
    // view's own coordinates.
    EXPECT_EQ(text(view->getVisibleDrawBounds()), "0,0,20,10");
    EXPECT_EQ(text(view->getVisibleContentRectInWindow()), "0,0,20,10");
    d->scrollY = 5;
    // The same 20 x 10 area now shows content that starts 5 further down.
    EXPECT_EQ(text(view->getVisibleContentRectInWindow()), "0,5,20,10");
}

TEST(ViewGeometry, AlphaScrollingAndChildLookups)
{
    held<viewtest::CountedView> view;
    tviewimpl* d = view->impl();
    EXPECT_EQ(view->getEffectiveAlpha(), 255);
    // Enabled views stay at full alpha; the effect shows once the view is disabled.
    d->autoEffect = true;
    view->setEnabled(false);
    EXPECT_EQ(view->getStateAlpha(), 127);
    EXPECT_EQ(view->getEffectiveAlpha(), 127);
    d->alpha = 100;
    // The state's alpha scales the view's own: 127 * 100 / 255 gives 49 in whole numbers.
    EXPECT_EQ(view->getEffectiveAlpha(), 127 * 100 / 255);
    // Without the default look a disabled view is not dimmed, so its own 100 is left.
    d->defaultDisabledLook = false;
    EXPECT_EQ(view->getEffectiveAlpha(), 100);

    int scrolls = 0;
    view->m_onMessage = [&](viewtest::CountedView*, Message& message) {
        if (message.id == MSG_SCROLL_TO)
            ++scrolls;
    };
    // The offset is already (0, 0), so no scroll message may be sent.
    view->setOriginal(0, 0);
    EXPECT_EQ(scrolls, 0);
    view->setOriginal(3, 40);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(view->getScrollPosition(), (PointInt { 3, 40 }));

    auto* first = new View();
    view->addChild(first);
    // Started before the lookup with a negative index, which must leave a line in the log besides
    // returning null.
    kelmtest::traceCapture log("childat");
    EXPECT_EQ(view->getChildAt(-1), nullptr);
    EXPECT_TRUE(log.contains("getChildAt")) << log.text();
    EXPECT_EQ(view->getChildAt(0), first);
    // An index equal to the number of children also gives null; the log is not checked for it.
    EXPECT_EQ(view->getChildAt(1), nullptr);
}

TEST(ViewState, EnabledAndCheckedSettersApplyAndRepaintOnlyOnAChange)
{
    viewtest::hooksScope scope;
    int invalidations = 0;
    // Replaces the hook that takes invalidations, so repaints can be counted without a layer.
    scope.hooks().invalidateLayer = [&](View*, const RectInt&, int) { ++invalidations; };
    held<View> view;
    view->impl()->rect = RectInt { 0, 0, 10, 10 };
    int applied = 0;
    view->addOnStateChangedListener([&](View*, tControlStatesMask, tControlStatesMask) { ++applied; }, "t");
    // A new view is already enabled, so this is no change.
    view->setEnabled(true);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(invalidations, 0);
    view->setEnabled(false);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(invalidations, 1);
    view->setEnabled(false);
    // Writing back the current states must be as quiet as repeating a setter.
    view->setControlStates(view->getControlStates());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(invalidations, 1);
    view->setChecked(true);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(invalidations, 2);
}

TEST(ViewState, ARotationRepaintsTheOldAndTheTurnedArea)
{
    viewtest::hooksScope scope;
    std::vector<RectInt> asked;
    // Each request is kept, so the two areas can be looked at afterwards.
    scope.hooks().invalidateLayer = [&](View*, const RectInt& rect, int) { asked.push_back(rect); };
    held<View> view;
    view->impl()->rect = RectInt { 0, 0, 40, 10 };
    view->setRotation(90);
    ASSERT_EQ(asked.size(), 2u);
    // Turned about its centre (20, 5), the view covers 15..25 across, -15..25 down.
    RectInt both = asked[0];
    // United, because the test does not depend on which area is asked for first.
    both.unite(asked[1]);
    // The limits may be exceeded, which leaves room for a margin around the turned edges.
    EXPECT_LE(both.y, -15) << both.toString().c_str();
    EXPECT_GE(both.y + both.height, 25) << both.toString().c_str();
    asked.clear();
    view->setRotation(90);
    // The same angle again must not repaint anything.
    EXPECT_TRUE(asked.empty());
    view->setAttr("rotation", "45", view->getResContext());
    // Setting the angle through the attribute has to ask for both areas as well.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(ViewLayout, AViewMadeFloatingMovesBehindItsSiblingsAndIntoTheFloatingPass)
{
    held<View> root;
    sizeRoot(root.get(), 100, 100);
    probeView* badge = addProbe(root.get(), { fixed(20), fixed(10), 0x100 }, "badge");
    probeView* body = addProbe(root.get(), { fixed(30), kUnset, 0x100 }, "body");
    runPass(root.get());
    // The badge comes first and takes 20 pixels of the left edge.
    EXPECT_EQ(body->getRect().x, 20);
    badge->setFloat();
    // The second call must change nothing: the badge is listed once below and not moved again.
    badge->setFloat();
    // The order changes at once, before another pass runs.
    EXPECT_EQ(viewtest::childNames(root.get()), "body badge");
    runPass(root.get());
    EXPECT_EQ(body->getRect().x, 0) << "the floating badge no longer takes space";
    // The badge keeps its left alignment and now overlaps the body, which starts at the same edge.
    EXPECT_EQ(badge->getRect().x, 0);
}
