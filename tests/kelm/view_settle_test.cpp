// View trees that must settle: wrap-content sizes that never grow from the
// size they handed down, layouts that do not depend on their history, and a
// seeded walk over random trees checking both plus that no marks are left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "viewtestsupport.h"

using namespace kelm;
using viewtest::held;
using viewtest::fixed;
using viewtest::kMatch;
using viewtest::kUnset;
using viewtest::kWrap;

namespace {

// A view with content of a given size, as text or a background would give.
class contentView : public View {
public:
    RectInt measureContentSize(const tMeasureSpec& width) override
    {
        RectInt own = View::measureContentSize(width);
        own.unite(RectInt { 0, 0, m_contentWidth, m_contentHeight });
        return own;
    }
    int m_contentWidth { 0 };
    int m_contentHeight { 0 };
};

struct viewSetup {
    tLayoutParam width { kUnset };
    tLayoutParam height { kUnset };
    int align { 0 };
    int maxwidth { 0 };
    tBoxSides paddings {};
    int contentWidth { 0 };
    int contentHeight { 0 };
};

contentView* addView(View* parent, const viewSetup& setup)
{
    auto* view = new contentView();
    view->impl()->width = setup.width;
    view->impl()->height = setup.height;
    view->setAlign(setup.align);
    view->impl()->maxwidth = setup.maxwidth;
    view->setPaddings(setup.paddings);
    view->m_contentWidth = setup.contentWidth;
    view->m_contentHeight = setup.contentHeight;
    if (parent)
        parent->addChild(view);
    return view;
}

tMeasureSpec rootSpec(const tLayoutParam& param)
{
    if (param.mode == tLayoutParam::MODE_FIXED)
        return tMeasureSpec { tMeasureSpec::MODE_EXACT, param.value };
    return tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, 1000 };
}

bool hasMarks(View* root)
{
    return root->measureDirty() != 0 || root->layoutDirty() != 0;
}

// The window's passes, headless: measure and lay out while marks remain, at
// most as often as the window does. Answers the passes run.
int settle(View* root)
{
    int passes = 0;
    for (; passes < 8 && (passes == 0 || hasMarks(root)); ++passes) {
        if (root->measureDirty() != 0 || passes == 0)
            root->measure(rootSpec(root->getWidthParam()), rootSpec(root->getHeightParam()), 0);
        root->layout(RectInt { 0, 0, root->getMeasuredWidth(), root->getMeasuredHeight() }, 0);
    }
    return passes;
}

// A full pass that measures and places every view again.
void forcedPass(View* root)
{
    root->measure(rootSpec(root->getWidthParam()), rootSpec(root->getHeightParam()), 1);
    root->layout(RectInt { 0, 0, root->getMeasuredWidth(), root->getMeasuredHeight() }, 1);
}

void collectRects(View* view, std::vector<std::string>& out)
{
    out.push_back(std::string(view->getRect().toString().c_str()));
    for (View* child = view->firstChild(); child; child = child->nextSibling())
        collectRects(child, out);
}

std::vector<std::string> rectsOf(View* root)
{
    std::vector<std::string> out;
    collectRects(root, out);
    return out;
}

// The tree's parameters and rectangles on stderr, for a failing seed.
void dumpTree(View* view, int depth)
{
    const tviewimpl* d = view->impl();
    fprintf(stderr, "%*sw%d:%d h%d:%d align %x max %d pad %d,%d,%d,%d margin %d,%d,%d,%d content %d,%d rect %s\n",
        depth * 2, "", d->width.mode, d->width.value, d->height.mode, d->height.value, view->getAlign(), d->maxwidth,
        view->getPaddings().left, view->getPaddings().top, view->getPaddings().right, view->getPaddings().bottom,
        view->getMargins().left, view->getMargins().top, view->getMargins().right, view->getMargins().bottom,
        static_cast<contentView*>(view)->m_contentWidth, static_cast<contentView*>(view)->m_contentHeight,
        view->getRect().toString().c_str());
    for (View* child = view->firstChild(); child; child = child->nextSibling())
        dumpTree(child, depth + 1);
}

int largestSize(View* view)
{
    int largest = std::max({ view->getRect().width, view->getRect().height, view->getMeasuredWidth(),
        view->getMeasuredHeight() });
    for (View* child = view->firstChild(); child; child = child->nextSibling())
        largest = std::max(largest, largestSize(child));
    return largest;
}

// The wrap tree that grew on every pass: a wrap/wrap view capped at 32 wide
// holds a wrap-height view whose children stack vertically, one of them
// matching its height.
struct runawayTree {
    held<contentView> root;
    contentView* outer { nullptr };
    contentView* middle { nullptr };
    contentView* filler { nullptr };

    runawayTree()
    {
        root->impl()->width = fixed(400);
        root->impl()->height = fixed(400);
        outer = addView(root.get(), { kWrap, kWrap, 0x404, 32 });
        middle = addView(outer, { kUnset, kWrap });
        addView(middle, { kUnset, fixed(20), 0x2 });
        addView(middle, { fixed(10), fixed(10), 0x404 });
        filler = addView(middle, { kUnset, kMatch });
    }
};

} // namespace

TEST(ViewSettle, AWrapHeightDoesNotGrowFromTheSizeItHandedDown)
{
    runawayTree tree;
    settle(tree.root.get());
    EXPECT_FALSE(hasMarks(tree.root.get()));
    // The bottom-aligned 20 and the centred 10 stack; the filler adds only
    // what it needs itself, nothing, and then fills what is left.
    EXPECT_EQ(tree.middle->getRect().height, 30);
    EXPECT_EQ(tree.filler->getRect().height, 10) << "what the bottom-aligned child leaves";
    EXPECT_EQ(tree.outer->getRect().width, 10);
    const std::vector<std::string> first = rectsOf(tree.root.get());
    for (int pass = 0; pass < 5; ++pass) {
        tree.middle->markNeedsMeasure(true);
        settle(tree.root.get());
        EXPECT_EQ(rectsOf(tree.root.get()), first) << "pass " << pass;
    }
    forcedPass(tree.root.get());
    EXPECT_EQ(rectsOf(tree.root.get()), first);
}

TEST(ViewSettle, ASizeStretchedThroughAWrappingParentDoesNotDependOnHistory)
{
    // P wraps its text; Q spans P up to 30; R, aligned right and bottom,
    // spans Q.
    held<contentView> root;
    root->impl()->width = fixed(200);
    root->impl()->height = fixed(200);
    contentView* p = addView(root.get(), { kWrap, kWrap, 0x404, 0, {}, 50, 12 });
    contentView* q = addView(p, { kUnset, fixed(20), 0, 30 });
    contentView* r = addView(q, { kWrap, fixed(10), 0x202, 0, tBoxSides { 2, 0, 4, 0 } });
    settle(root.get());
    const std::vector<std::string> first = rectsOf(root.get());
    EXPECT_EQ(q->getRect().width, 30);
    EXPECT_EQ(r->getRect().width, 30);
    EXPECT_EQ(r->getRect().x, 0);
    forcedPass(root.get());
    EXPECT_EQ(rectsOf(root.get()), first);
    forcedPass(root.get());
    EXPECT_EQ(rectsOf(root.get()), first);
}

namespace {

const int kAligns[] = { 0, 0x1, 0x2, 0x100, 0x200, 0x404, 0x4, 0x400, 0x202, 0x808, 0x101, 0x1404 };

struct treeMaker {
    std::mt19937 random;
    int64_t budget { 0 }; // every fixed size, content size, padding and margin of the tree

    explicit treeMaker(uint32_t seed) : random(seed) {}

    int below(int n) { return int(random() % uint32_t(n)); }

    tLayoutParam param()
    {
        switch (below(4)) {
        case 0: {
            const int value = below(80);
            budget += value;
            return fixed(value);
        }
        case 1:
            return kMatch;
        case 2:
            return kWrap;
        default:
            return kUnset;
        }
    }

    void fill(View* parent, int depth)
    {
        const int children = depth >= 4 ? 0 : below(4);
        for (int i = 0; i < children; ++i) {
            viewSetup setup;
            setup.width = param();
            setup.height = param();
            setup.align = kAligns[below(int(sizeof kAligns / sizeof kAligns[0]))];
            if (below(5) == 0)
                setup.maxwidth = 20 + below(40);
            setup.paddings = tBoxSides { below(5), below(5), below(5), below(5) };
            if (below(2) == 0) {
                setup.contentWidth = below(60);
                setup.contentHeight = below(30);
            }
            budget += setup.paddings.left + setup.paddings.top + setup.paddings.right + setup.paddings.bottom
                + setup.contentWidth + setup.contentHeight + setup.maxwidth;
            View* child = addView(parent, setup);
            const tBoxSides margins { below(4), below(4), below(4), below(4) };
            child->setMargins(margins);
            budget += margins.left + margins.top + margins.right + margins.bottom;
            fill(child, depth + 1);
        }
    }
};

} // namespace

TEST(ViewSettle, RandomTreesSettleTheSameWayTwiceAndStayBounded)
{
    int differing = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        treeMaker maker(seed);
        held<contentView> root;
        root->impl()->width = maker.below(3) == 0 ? kWrap : fixed(300);
        root->impl()->height = maker.below(3) == 0 ? kWrap : fixed(200);
        maker.budget += 500;
        maker.fill(root.get(), 0);
        settle(root.get());
        EXPECT_FALSE(hasMarks(root.get())) << "seed " << seed;
        const std::vector<std::string> first = rectsOf(root.get());
        // The window's room is 1000; every other size comes from the tree.
        EXPECT_LE(largestSize(root.get()), 1000 + maker.budget) << "seed " << seed;
        forcedPass(root.get());
        if (rectsOf(root.get()) != first) {
            dumpTree(root.get(), 0);
            ++differing;
            ADD_FAILURE() << "seed " << seed << " laid out otherwise the second time";
        }
    }
    EXPECT_EQ(differing, 0);
}
