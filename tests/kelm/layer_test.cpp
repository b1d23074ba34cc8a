// Layers: the dirty-rectangle lists, the layer tree's links and order,
// invalidation, and views redrawn into a layer's own pixels.

#include <gtest/gtest.h>
#include <vector>
#include "kelm/view/dirtyrectlist.h"
#include "layertestsupport.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace layertest;
using viewtest::held;

namespace {

using Rects = std::vector<RectInt>;

// Lists are compared as text, which makes the order of entries count and prints both lists in full
// when a case fails. An empty list becomes an empty string.
std::string text(const Rects& rects)
{
    std::string s;
    for (const RectInt& r : rects)
        s += std::string("(") + r.toString().c_str() + ")";
    return s;
}

// The rows fit one measure: the area of the union less the areas of both rectangles, with a merge
// when the result is not above 0. Side by side gives 200 - 200 = 0 and merges; the diagonal
// overlap gives 225 - 200 = 25 and stays apart.
TEST(DirtyRectList, AddMergesOnlyWithoutAddedArea)
{
    struct Case {
        const char* what;
        Rects list;
        RectInt added;
        Rects expected;
    };
    // In the tie row both entries would give 200 - 200 = 0, and the later one takes the new
    // rectangle. In the last row the first entry gives 100 - 125 = -25 and the second 25 - 41 =
    // -16, so the first absorbs it and the list looks unchanged.
    const Case cases[] = {
        { "empty list", {}, { 0, 0, 10, 10 }, { { 0, 0, 10, 10 } } },
        { "side by side, equal height", { { 10, 0, 10, 10 } }, { 0, 0, 10, 10 }, { { 0, 0, 20, 10 } } },
        { "stacked, equal width", { { 0, 0, 10, 10 } }, { 0, 10, 10, 10 }, { { 0, 0, 10, 20 } } },
        { "overlapping, equal width", { { 0, 0, 10, 10 } }, { 0, 5, 10, 10 }, { { 0, 0, 10, 15 } } },
        { "diagonal overlap adds area", { { 0, 0, 10, 10 } }, { 5, 5, 10, 10 },
            { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } } },
        { "contained", { { 0, 0, 100, 100 } }, { 10, 10, 5, 5 }, { { 0, 0, 100, 100 } } },
        { "containing", { { 10, 10, 5, 5 } }, { 0, 0, 100, 100 }, { { 0, 0, 100, 100 } } },
        { "apart", { { 0, 0, 10, 10 } }, { 30, 0, 10, 10 }, { { 0, 0, 10, 10 }, { 30, 0, 10, 10 } } },
        { "tie goes to the later entry", { { 0, 0, 10, 10 }, { 20, 0, 10, 10 } }, { 10, 0, 10, 10 },
            { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } } },
        { "smallest waste wins", { { 0, 0, 10, 10 }, { 0, 0, 4, 4 } }, { 0, 0, 5, 5 },
            { { 0, 0, 10, 10 }, { 0, 0, 4, 4 } } },
    };
    for (const Case& c : cases) {
        // The function edits the list in place, so each case works on a copy of its constant
        // input.
        Rects list = c.list;
        addDirtyRect(list, c.added);
        EXPECT_EQ(text(list), text(c.expected)) << c.what;
    }
}

// An entry lying inside another is dropped, whichever of the two came first, and the entries left
// over keep their relative order.
TEST(DirtyRectList, RemoveContainedFoldsIntoTheLaterEntry)
{
    struct Case {
        const char* what;
        Rects list;
        Rects expected;
    };
    // In the chain row each rectangle lies within the next, so a single pass has to collapse all
    // three into the last. The empty entry has width 0 and stays, although its position is inside
    // the first rectangle.
    const Case cases[] = {
        { "big then small", { { 0, 0, 100, 100 }, { 10, 10, 5, 5 } }, { { 0, 0, 100, 100 } } },
        { "small then big", { { 10, 10, 5, 5 }, { 0, 0, 100, 100 } }, { { 0, 0, 100, 100 } } },
        { "order of the rest kept", { { 0, 0, 10, 10 }, { 50, 50, 10, 10 }, { 0, 0, 20, 20 } },
            { { 50, 50, 10, 10 }, { 0, 0, 20, 20 } } },
        { "overlap only", { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } }, { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } } },
        { "chain", { { 2, 2, 2, 2 }, { 1, 1, 5, 5 }, { 0, 0, 10, 10 } }, { { 0, 0, 10, 10 } } },
        { "empty entries are never contained", { { 0, 0, 10, 10 }, { 2, 2, 0, 5 } },
            { { 0, 0, 10, 10 }, { 2, 2, 0, 5 } } },
    };
    for (const Case& c : cases) {
        Rects list = c.list;
        removeContainedRects(list);
        EXPECT_EQ(text(list), text(c.expected)) << c.what;
    }
}

class LayerTest : public layerTreeTest {};

TEST_F(LayerTest, ChildrenFollowViewTreeOrderAndShareTheTree)
{
    held<PaintedView> window(0xFFFFFFFF, "window");
    held<PaintedView> stranger(0, "stranger");
    auto* a = new PaintedView(0, "a");
    auto* a1 = new PaintedView(0, "a1");
    auto* b = new PaintedView(0, "b");
    window->addChild(a);
    window->addChild(b);
    a->addChild(a1);
    place(a, { 0, 0, 50, 50 });
    place(a1, { 5, 5, 20, 20 });
    place(b, { 60, 0, 50, 50 });
    layerScene scene;
    Layer* root = scene.root(window.get(), 200, 100);
    // The layers are made in the order b, a1, a, the reverse of the view tree, so the order
    // checked below can only come from comparing the views.
    Layer* lb = scene.own(b, root);
    Layer* la1 = scene.own(a1, root);
    Layer* la = scene.own(a, root);
    // All three are direct children of the root, even la1, whose view sits under a: the parent
    // passed to own() decides the link. The order is that of a walk with parents before children:
    // a, a1, b.
    ASSERT_EQ(root->getChildren().size(), 3u);
    EXPECT_EQ(root->getChildren()[0], la);
    EXPECT_EQ(root->getChildren()[1], la1);
    EXPECT_EQ(root->getChildren()[2], lb);

    // Moving a layer under another gives it that layer's tree.
    la->addChildInternal(la1);
    EXPECT_EQ(la1->getParent(), la);
    EXPECT_EQ(la1->getLayerTree(), &scene.tree);
    EXPECT_EQ(root->getChildren().size(), 2u);
    // Detaching a layer clears the tree pointer of its whole subtree; la1 loses it too while
    // staying a child of la.
    la->removeFromParent();
    EXPECT_EQ(la->getLayerTree(), nullptr);
    EXPECT_EQ(la1->getLayerTree(), nullptr);

    // A view from another tree counts as coming before.
    place(stranger.get(), { 0, 0, 10, 10 });
    Layer* ls = scene.own(stranger.get(), nullptr);
    root->addChildInternal(ls);
    EXPECT_EQ(root->getChildren().back(), ls);

    // A layer cannot go under its own descendant.
    la1->addChildInternal(la);
    EXPECT_EQ(la->getParent(), nullptr);
    EXPECT_EQ(la1->getParent(), la);
}

// A new layer starts with no references, so the test takes one on the parent, and the child's
// single reference is the one its parent holds. Releasing the parent therefore frees both.
TEST_F(LayerTest, ParentReferencesAreReleasedWithTheParent)
{
    // Other objects may already be alive, so the counts are compared with this starting value and
    // not with zero.
    const int live = Object::getLiveCount();
    auto* parent = new Layer(nullptr, "p");
    parent->addRef();
    auto* child = new Layer(nullptr, "c");
    parent->addChildInternal(child);
    EXPECT_EQ(child->getRefCount(), 1);
    EXPECT_EQ(Object::getLiveCount(), live + 2);
    parent->release();
    EXPECT_EQ(Object::getLiveCount(), live);
    EXPECT_NE(Layer::lastLayerId(), 0);
}

TEST_F(LayerTest, TextFormNamesTheView)
{
    held<PaintedView> view(0, "panel");
    Layer layerless(nullptr, "n");
    Layer layer(view.get(), "panel_contentLayer");
    // A layer without a view still has a text form, with (null) in place of the view's own text.
    EXPECT_STREQ(layerless.toString().c_str(), "Layer:\"n\",layer.view:(null)");
    EXPECT_STREQ(layer.toString().c_str(),
        (std::string("Layer:\"panel_contentLayer\",layer.view:(") + view->toString().c_str() + ")").c_str());
}

TEST_F(LayerTest, PixelsFollowTheSizeAndStartPrefilled)
{
    held<PaintedView> view(0, "v");
    place(view.get(), { 0, 0, 30, 20 });
    layerScene scene;
    // Giving the view a layer creates its pixels at once: the bitmap takes the view's 30 x 20
    // size, an opaque layer is prefilled with magenta, and the whole area starts out dirty.
    Layer* layer = scene.own(view.get(), nullptr);
    ASSERT_NE(layer->getCanvas(), nullptr);
    EXPECT_EQ(layer->getBitmap()->width(), 30);
    EXPECT_EQ(layerPixel(layer, 5, 5), 0xFFFF00FFu);
    EXPECT_EQ(text(layer->getDirtyRects()), "(0,0,30,20)");

    // Changing the transparency refills the pixels straight away, without waiting for a redraw.
    layer->setTransparent(true);
    EXPECT_EQ(layerPixel(layer, 5, 5), 0u);
    // With a width of 0 there is nothing to allocate, so the canvas goes away and a redraw reports
    // that it did no work.
    layer->setRect({ 0, 0, 0, 20 });
    EXPECT_EQ(layer->getCanvas(), nullptr);
    EXPECT_FALSE(layer->redrawDirtyRects());
}

// An opaque layer shows magenta where no view painted; a child view at
// alpha 100 goes through an alpha layer while the layer's own view does not
// (its alpha is applied when composing).
TEST_F(LayerTest, RedrawPaintsViewsIntoTheLayer)
{
    held<PaintedView> owner(0, "owner");
    auto* child = new PaintedView(0xFF0000FF, "child");
    auto* faded = new PaintedView(0xFF0000FF, "faded");
    owner->addChild(child);
    owner->addChild(faded);
    // Set so that a wrong use of it would show: if the owner's alpha were applied here, the
    // child's pixel at (10, 10) would not come out as full blue.
    owner->impl()->alpha = 100;
    place(owner.get(), { 0, 0, 60, 20 });
    place(child, { 0, 0, 20, 20 });
    place(faded, { 20, 0, 20, 20 });
    faded->impl()->alpha = 100;
    layerScene scene;
    Layer* layer = scene.own(owner.get(), nullptr);
    EXPECT_TRUE(layer->redrawDirtyRects());
    EXPECT_EQ(layerPixel(layer, 10, 10), 0xFF0000FFu);
    // Blue at alpha 100 over the magenta prefill: red falls to 255 - 100 = 155, while blue stays
    // near 255 because both colours have it in full. The second argument of channel() is the bit
    // shift, 0 for blue and 16 for red.
    const uint32_t blend = layerPixel(layer, 30, 10);
    EXPECT_NEAR(channel(blend, 0), 0xFF, 1);
    EXPECT_NEAR(channel(blend, 16), 255 - 100, 2);   // magenta's red shows through
    // Neither child reaches x = 50 and the owner paints no colour of its own, so the prefill is
    // still there.
    EXPECT_EQ(layerPixel(layer, 50, 10), 0xFFFF00FFu);
    EXPECT_TRUE(layer->getDirtyRects().empty());

    // A view whose effective alpha is 0 draws nothing.
    faded->impl()->alpha = 0;
    EXPECT_FALSE(layer->drawView(faded, { 0, 0, 20, 20 }));
    // The one draw is from the redraw above; the call with alpha 0 added none.
    EXPECT_EQ(faded->draws(), 1);
}

TEST_F(LayerTest, OnlyTheDirtyRectanglesAreRedrawn)
{
    held<PaintedView> owner(0xFFFFFFFF, "owner");
    auto* left = new PaintedView(0xFF00FF00, "left");
    auto* right = new PaintedView(0xFF0000FF, "right");
    owner->addChild(left);
    owner->addChild(right);
    place(owner.get(), { 0, 0, 100, 50 });
    place(left, { 0, 0, 50, 50 });
    place(right, { 50, 0, 50, 50 });
    layerScene scene;
    Layer* layer = scene.own(owner.get(), nullptr);
    // Uses up the initial rectangle that covers the whole layer. Without this pass the small
    // rectangles added later would be folded into it and every view would be drawn.
    layer->redrawDirtyRects();
    EXPECT_EQ(owner->draws(), 1);
    EXPECT_EQ(left->draws(), 1);
    EXPECT_EQ(right->draws(), 1);

    owner->resetCounts();
    left->resetCounts();
    right->resetCounts();
    layer->invalidateRect({ 60, 10, 5, 5 });
    layer->invalidateRect({ 70, 10, 5, 5 });
    layer->invalidateRect({ 61, 11, 2, 2 });   // inside the first: folded away
    layer->redrawDirtyRects();
    // The view tree is walked once for each rectangle left, so two rectangles give two draws of
    // the owner and of the right view. The left view ends at x = 50 and meets neither.
    EXPECT_EQ(owner->draws(), 2);
    EXPECT_EQ(left->draws(), 0);
    EXPECT_EQ(right->draws(), 2);
    // The right view starts at x = 50, so the layer's x = 60 becomes 10 and 70 becomes 20.
    ASSERT_EQ(right->rects().size(), 2u);
    EXPECT_EQ(right->rects()[0], (RectInt { 10, 10, 5, 5 }));   // in the child's coordinates
    EXPECT_EQ(right->rects()[1], (RectInt { 20, 10, 5, 5 }));

    // Hidden views and views with layers of their own are not drawn here.
    right->impl()->alpha = 255;
    right->setVisibility(VISIBILITY_GHOST);
    right->resetCounts();
    layer->invalidateRect({ 60, 10, 5, 5 });
    layer->redrawDirtyRects();
    EXPECT_EQ(right->draws(), 0);
}

TEST_F(LayerTest, InvalidationMarksAncestorsAndSkipsHiddenLayers)
{
    held<PaintedView> window(0xFFFFFFFF, "window");
    auto* panel = new PaintedView(0xFF0000FF, "panel");
    window->addChild(panel);
    place(panel, { 10, 10, 40, 40 });
    layerScene scene;
    Layer* root = scene.root(window.get(), 100, 100);
    Layer* layer = scene.own(panel, root);
    // Clears the rectangles both layers start with, so that later draws come only from the
    // invalidations below.
    root->redrawDirtyRects();
    panel->resetCounts();
    window->resetCounts();

    // Marks the root as having a dirty child. The root's own pixels are not made dirty, which is
    // why the window is not drawn again at the end.
    layer->invalidateRect({ 0, 0, 5, 5 });
    EXPECT_TRUE(root->isChildDirty());
    layer->setVisible(false);
    // The hidden layer is skipped, yet the root's child-dirty flag is cleared by this pass.
    EXPECT_FALSE(root->redrawDirtyRects());
    EXPECT_EQ(panel->draws(), 0);
    EXPECT_FALSE(root->isChildDirty());
    // The rectangles wait for the layer to be shown again.
    layer->setVisible(true);
    // Sets the root's flag again, so the next pass reaches this layer. The 1 x 1 rectangle lies
    // inside the waiting 5 x 5 one, which leaves a single rectangle and so a single draw.
    layer->invalidateRect({ 0, 0, 1, 1 });
    EXPECT_TRUE(root->redrawDirtyRects());
    EXPECT_EQ(panel->draws(), 1);
    EXPECT_EQ(window->draws(), 0);
}

// Two dark views in one layer keep their own dim overlays: taking one away
// leaves the other.
TEST_F(LayerTest, EveryDarkViewKeepsItsOwnOverlay)
{
    held<PaintedView> a(0, "a");
    held<PaintedView> b(0, "b");
    Layer layer(nullptr, "l");
    layer.addPostDrawCallback(a.get());
    layer.addPostDrawCallback(b.get());
    // Registering the same view again adds no second entry, so one removal is enough to take it
    // away.
    layer.addPostDrawCallback(a.get());
    EXPECT_EQ(layer.postDrawCallbackCount(), 2u);
    layer.removePostDrawCallback(a.get());
    EXPECT_EQ(layer.postDrawCallbackCount(), 1u);
    layer.removePostDrawCallback(b.get());
    EXPECT_EQ(layer.postDrawCallbackCount(), 0u);
}

TEST_F(LayerTest, VisibleRectGrowsByTheShadow)
{
    Layer layer(nullptr, "l");
    const RectInt box { 0, 0, 100, 50 };
    // The margin is twice the second argument on every side: 2 * 10 = 20, so x and y become -20,
    // the width 100 + 40 = 140 and the height 50 + 40 = 90.
    EXPECT_EQ(layer.calculateVisibleRect(nullptr, 10, box, box), (RectInt { -20, -20, 140, 90 }));
    // With a second argument of 0, or with an empty box as in the next check, the given rectangle
    // comes back unchanged.
    EXPECT_EQ(layer.calculateVisibleRect(nullptr, 0, { 1, 2, 3, 4 }, box), (RectInt { 1, 2, 3, 4 }));
    EXPECT_EQ(layer.calculateVisibleRect(nullptr, 10, { 1, 2, 3, 4 }, { 0, 0, 0, 5 }), (RectInt { 1, 2, 3, 4 }));
}

} // namespace
