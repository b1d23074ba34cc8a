// A view's own layers, headless: when a view gets a content layer, when a
// background layer splits it, where they hang in the layer tree as views
// come, go, float, scroll and stop needing them, and which layer an
// invalidation reaches.

#include <gtest/gtest.h>

#include <algorithm>
#include "kelm/view/layer.h"
#include "standinscrollbar.h"
#include "viewtestsupport.h"

using namespace kelm;
using viewtest::held;

namespace {

tLayoutParam fixed(int value)
{
    return tLayoutParam { tLayoutParam::MODE_FIXED, value };
}

// Sets the parameters directly, without the setters, and before the view is added. Flags such as
// isFloat or shadowSize can still be set by the test as long as that happens before the pass.
View* addView(View* parent, const char* name, const RectInt& rect, bool hasLayer = false)
{
    auto* view = new View();
    view->setName(name);
    tviewimpl* d = view->impl();
    d->left = fixed(rect.x);
    d->top = fixed(rect.y);
    d->width = fixed(rect.width);
    d->height = fixed(rect.height);
    d->hasLayer = hasLayer;
    parent->addChild(view);
    return view;
}

// Reads the values of the root's width and height parameters, so the root must have fixed ones.
// Layout follows measure because it places views by their measured sizes.
void runPass(View* root)
{
    const int width = root->getWidthParam().value;
    const int height = root->getHeightParam().value;
    root->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, width }, tMeasureSpec { tMeasureSpec::MODE_EXACT, height }, 0);
    root->layout(RectInt { 0, 0, width, height }, 0);
}

// A root view with a layer of its own, 200 x 200.
struct layeredRoot {
    held<View> root;

    layeredRoot()
    {
        root->setName("root");
        root->impl()->hasLayer = true;
        root->impl()->width = fixed(200);
        root->impl()->height = fixed(200);
    }
    // Looked up afresh on each call; tests use it after a pass, when the root has its layer.
    Layer* layer() const { return root->impl()->layer; }
};

// This may be an ancestor's layer: a view without one of its own points at the layer it draws
// into. ownsLayer() tells the two apart.
Layer* layerOf(View* view)
{
    return view->impl()->layer;
}

// Compares pointers and looks at direct children only, so a layer moved one level down no longer
// counts.
bool hasChildLayer(Layer* parent, Layer* child)
{
    const std::vector<Layer*>& children = parent->getChildren();
    return std::find(children.begin(), children.end(), child) != children.end();
}

// Redraws what is dirty so that the next invalidation starts from nothing.
void clearDirty(Layer* layer)
{
    // A failed ASSERT leaves this helper only; the calling test carries on.
    layer->redrawDirtyRects();
    ASSERT_TRUE(layer->getDirtyRects().empty());
}

} // namespace

TEST(ViewLayers, OnlyViewsThatAskGetALayerOfTheirOwn)
{
    // Any one of the three flags is enough for an own layer; the plain view has none of them.
    const struct {
        const char* what;
        bool hasLayer;
        bool isFloat;
        int shadow;
        bool own;
    } cases[] = {
        { "plain", false, false, 0, false },
        { "hasLayer", true, false, 0, true },
        { "float", false, true, 0, true },
        { "shadow", false, false, 4, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        layeredRoot r;
        View* view = addView(r.root.get(), "v", RectInt { 10, 20, 100, 50 }, c.hasLayer);
        view->impl()->isFloat = c.isFloat;
        view->impl()->shadowSize = c.shadow;
        runPass(r.root.get());
        ASSERT_NE(r.layer(), nullptr);
        EXPECT_EQ(view->impl()->ownsLayer(), c.own);
        if (!c.own) {
            // A plain view shares the root's layer, and there is no own layer to check further.
            EXPECT_EQ(layerOf(view), r.layer());
            continue;
        }
        Layer* own = layerOf(view);
        EXPECT_STREQ(own->getName().c_str(), "v_contentLayer");
        EXPECT_EQ(own->getParent(), r.layer());
        EXPECT_EQ(own->getRect(), (RectInt { 10, 20, 100, 50 }));
        EXPECT_EQ(own->isScrollFixed(), c.isFloat);
        EXPECT_EQ(own->getShadowSize(), c.shadow);
        // Nothing scrolls here, so the layer is not split.
        EXPECT_EQ(view->impl()->backgroundLayer, nullptr);
    }
}

TEST(ViewLayers, AScrolledViewSplitsItsLayerUntilItStopsScrolling)
{
    // Being scrollable or having an offset on either axis is enough to split the layer; the first
    // case has neither.
    const struct {
        bool scrollable;
        int scrollX;
        int scrollY;
        bool background;
    } cases[] = {
        { false, 0, 0, false },
        { true, 0, 0, true },
        { false, 0, 10, true },
        { false, 5, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scrollable << " " << c.scrollX << "," << c.scrollY);
        layeredRoot r;
        View* view = addView(r.root.get(), "v", RectInt { 10, 20, 100, 50 }, true);
        view->impl()->shadowSize = 6;
        view->impl()->alpha = 200;
        runPass(r.root.get());
        tviewimpl* d = view->impl();
        // Remembered because the split must keep this very layer for the content and put a new one
        // above it.
        Layer* content = d->layer;
        d->scrollable = c.scrollable;
        d->scrollX = c.scrollX;
        d->scrollY = c.scrollY;
        // The fields were written directly, so the layers have to be brought up to date by hand.
        d->applyInitCreateLayersIfNeeded();
        EXPECT_EQ(d->layer, content);
        Layer* background = d->backgroundLayer;
        ASSERT_EQ(background != nullptr, c.background);
        // The background layer takes the content layer's place under the root and the content
        // layer becomes its one child. Shadow, alpha and rectangle go to the outer layer. The
        // content turns transparent to let the background show through, and its alpha returns to
        // 255: with 200 on both layers the content would end up at about 157.
        if (background) {
            EXPECT_STREQ(background->getName().c_str(), "v_backgroundLayer");
            EXPECT_EQ(background->getParent(), r.layer());
            ASSERT_EQ(background->getChildren().size(), 1u);
            EXPECT_EQ(background->getChildren()[0], content);
            EXPECT_FALSE(hasChildLayer(r.layer(), content));
            EXPECT_TRUE(background->isScrollFixed());
            EXPECT_EQ(background->getRect(), (RectInt { 10, 20, 100, 50 }));
            EXPECT_EQ(background->getShadowSize(), 6);
            EXPECT_EQ(background->getAlpha(), 200);
            EXPECT_EQ(content->getShadowSize(), 0);
            EXPECT_TRUE(content->isTransparent());
            EXPECT_EQ(content->getAlpha(), 255);
            // Seen from the ancestors, the outermost layer now stands for the view.
            EXPECT_EQ(d->getOwnLayer(), background);
        } else {
            EXPECT_EQ(content->getParent(), r.layer());
            EXPECT_EQ(d->getOwnLayer(), content);
            EXPECT_EQ(content->getShadowSize(), 6);
        }

        d->scrollable = false;
        d->scrollX = 0;
        d->scrollY = 0;
        // Once nothing scrolls the split is undone, and the same content layer gets back its
        // parent, shadow, opacity and alpha.
        d->applyInitCreateLayersIfNeeded();
        EXPECT_EQ(d->backgroundLayer, nullptr);
        EXPECT_EQ(content->getParent(), r.layer());
        EXPECT_EQ(content->getShadowSize(), 6);
        EXPECT_FALSE(content->isTransparent());
        EXPECT_EQ(content->getAlpha(), 200);
        // A single child shows that the background layer has left the tree.
        EXPECT_EQ(r.layer()->getChildren().size(), 1u);
    }
}

TEST(ViewLayers, ShowingScrollBarsGivesTheViewItsBackgroundLayer)
{
    viewtest::hooksScope scope;
    viewtest::installStandinScrollbars(scope.hooks(), 10);
    layeredRoot r;
    View* list = addView(r.root.get(), "list", RectInt { 0, 0, 150, 100 }, true);
    list->impl()->scrollbarMode = 6;
    list->impl()->vscrollbar = "vbar";
    // 400 high in a list of 100, so the content overflows and the bar is needed.
    addView(list, "tall", RectInt { 0, 0, 50, 400 });
    runPass(r.root.get());
    tviewimpl* d = list->impl();
    EXPECT_TRUE(d->vScrollbarShown);
    // The pass itself marks the list scrollable and splits its layer; the test makes no extra
    // call.
    EXPECT_TRUE(d->scrollable);
    ASSERT_NE(d->backgroundLayer, nullptr);
    EXPECT_EQ(d->backgroundLayer->getParent(), r.layer());
    // The bar draws into the list's scrolling layer.
    EXPECT_EQ(d->vScrollbarView->impl()->layer, d->layer);
}

TEST(ViewLayers, AViewThatStopsNeedingItsLayerHandsEverythingToTheAncestor)
{
    layeredRoot r;
    View* view = addView(r.root.get(), "v", RectInt { 10, 10, 150, 150 }, true);
    // Makes the view scrollable before the pass, so that it has both layers to give up later.
    view->impl()->scrollable = true;
    View* owning = addView(view, "c", RectInt { 0, 0, 20, 20 }, true);
    View* plain = addView(view, "d", RectInt { 30, 0, 60, 60 });
    View* nested = addView(plain, "e", RectInt { 5, 5, 20, 20 }, true);
    runPass(r.root.get());
    Layer* content = layerOf(view);
    ASSERT_TRUE(view->impl()->ownsLayer());
    ASSERT_NE(view->impl()->backgroundLayer, nullptr);
    EXPECT_EQ(layerOf(owning)->getParent(), content);
    // The layerless view in between is skipped: the nested layer hangs under the nearest layer
    // above it.
    EXPECT_EQ(layerOf(nested)->getParent(), content);
    EXPECT_EQ(layerOf(plain), content);

    // The view stays scrollable. Without a reason for its own layer that must not keep either
    // layer.
    view->impl()->hasLayer = false;
    view->impl()->applyInitCreateLayersIfNeeded();
    EXPECT_FALSE(view->impl()->ownsLayer());
    // The old content pointer is not used from here on, since its layer may be gone.
    EXPECT_EQ(view->impl()->backgroundLayer, nullptr);
    EXPECT_EQ(layerOf(view), r.layer());
    EXPECT_EQ(layerOf(owning)->getParent(), r.layer());
    EXPECT_EQ(layerOf(nested)->getParent(), r.layer());
    // A layer-less descendant no longer points at the layer that went.
    EXPECT_EQ(layerOf(plain), r.layer());
    // The layers of "c" and "e" remain; both layers of the view are out of the tree.
    EXPECT_EQ(r.layer()->getChildren().size(), 2u);
}

TEST(ViewLayers, AViewDrawingIntoAnAncestorsLayerGetsItsOwnWhenItStartsToFloat)
{
    layeredRoot r;
    View* view = addView(r.root.get(), "v", RectInt { 10, 10, 100, 100 });
    View* inside = addView(view, "w", RectInt { 0, 0, 20, 20 });
    runPass(r.root.get());
    ASSERT_EQ(layerOf(view), r.layer());
    // Taken while the view and its child both still hold the root's layer.
    const int rootLayerRefs = r.layer()->getRefCount();

    // The new layer must exist as soon as this returns, without another pass.
    view->setFloat();
    ASSERT_TRUE(view->impl()->ownsLayer());
    Layer* own = layerOf(view);
    EXPECT_NE(own, r.layer());
    EXPECT_EQ(own->getParent(), r.layer());
    EXPECT_TRUE(own->isScrollFixed());
    // The child has no layer of its own, so it follows the view to the new one.
    EXPECT_EQ(layerOf(inside), own);
    // The view and its child let go of the ancestor's layer.
    EXPECT_EQ(r.layer()->getRefCount(), rootLayerRefs - 2);
}

TEST(ViewLayers, TransparencyAndAlphaAreWrittenOnlyWhenTheyChange)
{
    layeredRoot r;
    View* view = addView(r.root.get(), "v", RectInt { 0, 0, 40, 40 }, true);
    view->setAttr("transparent", "true", nullptr);
    view->impl()->alpha = 128;
    runPass(r.root.get());
    Layer* own = layerOf(view);
    EXPECT_TRUE(own->isTransparent());
    EXPECT_EQ(own->getAlpha(), 128);
    // The first pass leaves the layer dirty; it is cleared so that a later dirty rect can be
    // traced to one call.
    clearDirty(own);

    // Loading again with the same transparency keeps the pixels.
    ViewHooks::instance().afterLoad(view);
    view->impl()->applyInitCreateLayersIfNeeded();
    EXPECT_TRUE(own->getDirtyRects().empty());

    // A change makes new pixels, which redraw the whole view.
    view->setAttr("transparent", "false", nullptr);
    // Here loading alone has to write the change, without a call to
    // applyInitCreateLayersIfNeeded().
    ViewHooks::instance().afterLoad(view);
    EXPECT_FALSE(own->isTransparent());
    ASSERT_EQ(own->getDirtyRects().size(), 1u);
    EXPECT_EQ(own->getDirtyRects()[0], (RectInt { 0, 0, 40, 40 }));
}

TEST(ViewLayers, InvalidationsReachTheLayerOfTheirPart)
{
    // The last part, 7, matches none of the named ones and must reach neither layer.
    const struct {
        int part;
        bool background;
        bool content;
    } cases[] = {
        { INVALIDATE_ALL, true, true },
        { INVALIDATE_BACKGROUND, true, false },
        { INVALIDATE_CONTENT, false, true },
        { 7, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        layeredRoot r;
        View* view = addView(r.root.get(), "v", RectInt { 10, 10, 100, 100 }, true);
        // Set before the pass, so that the background and the content have separate layers to tell
        // apart.
        view->impl()->scrollable = true;
        runPass(r.root.get());
        tviewimpl* d = view->impl();
        ASSERT_NE(d->backgroundLayer, nullptr);
        // Both layers start clean, or what the pass left dirty would look like the invalidation's
        // doing.
        clearDirty(d->backgroundLayer);
        clearDirty(d->layer);
        d->invalidateRect(nullptr, c.part, false);
        EXPECT_EQ(!d->backgroundLayer->getDirtyRects().empty(), c.background);
        EXPECT_EQ(!d->layer->getDirtyRects().empty(), c.content);
    }
}

TEST(ViewLayers, ALayerlessViewInvalidatesItsVisiblePartInTheOwnersLayer)
{
    layeredRoot r;
    View* panel = addView(r.root.get(), "panel", RectInt { 10, 10, 100, 100 }, true);
    View* box = addView(panel, "box", RectInt { 5, 5, 20, 20 });
    View* edge = addView(panel, "edge", RectInt { 90, 90, 30, 30 });
    runPass(r.root.get());
    Layer* own = layerOf(panel);
    clearDirty(own);

    box->invalidate();
    ASSERT_EQ(own->getDirtyRects().size(), 1u);
    // The rectangle is in the panel's coordinates, as the layer belongs to the panel; in the root
    // the box would be at (15, 15).
    EXPECT_EQ(own->getDirtyRects()[0], (RectInt { 5, 5, 20, 20 }));
    clearDirty(own);

    // Only what the panel leaves visible.
    edge->invalidate();
    ASSERT_EQ(own->getDirtyRects().size(), 1u);
    // The view spans 90..120 and the panel ends at 100, which leaves 10 x 10.
    EXPECT_EQ(own->getDirtyRects()[0], (RectInt { 90, 90, 10, 10 }));
    clearDirty(own);

    box->setVisibility(VISIBILITY_HIDDEN);
    // Hiding may dirty the layer itself, so it is cleared again before the hidden view is
    // invalidated.
    clearDirty(own);
    box->invalidate();
    EXPECT_TRUE(own->getDirtyRects().empty());
}

TEST(ViewLayers, HidingAViewHidesTheLayersOfItsSubtree)
{
    layeredRoot r;
    View* view = addView(r.root.get(), "v", RectInt { 0, 0, 100, 100 }, true);
    View* inner = addView(view, "c", RectInt { 0, 0, 20, 20 }, true);
    runPass(r.root.get());
    view->hide();
    EXPECT_FALSE(layerOf(view)->isVisible());
    // The child was not hidden itself, but its layer is separate and has to be switched off along
    // with its parent's.
    EXPECT_FALSE(layerOf(inner)->isVisible());
    view->show();
    EXPECT_TRUE(layerOf(view)->isVisible());
    EXPECT_TRUE(layerOf(inner)->isVisible());
}

TEST(ViewLayers, LayersFollowTheirViewsOutOfAndIntoTheTree)
{
    layeredRoot r;
    View* first = addView(r.root.get(), "a", RectInt { 0, 0, 100, 100 });
    View* second = addView(r.root.get(), "b", RectInt { 100, 0, 100, 100 });
    View* group = addView(first, "g", RectInt { 0, 0, 80, 80 });
    View* x = addView(group, "x", RectInt { 0, 0, 20, 20 }, true);
    View* y = addView(group, "y", RectInt { 30, 0, 20, 20 }, true);
    runPass(r.root.get());
    // Both layers hang directly under the root's, although two layerless views lie in between.
    ASSERT_EQ(r.layer()->getChildren().size(), 2u);

    // Every own layer of the subtree leaves with it, not only the first.
    group->addRef();
    // The reference taken above keeps the group and its children alive while it has no parent, so
    // their layers can still be looked at.
    first->removeChild(group);
    EXPECT_EQ(layerOf(x)->getParent(), nullptr);
    EXPECT_EQ(layerOf(y)->getParent(), nullptr);
    EXPECT_TRUE(r.layer()->getChildren().empty());

    second->addChild(group);
    // Released after the new parent has taken the group, so its count does not reach zero in
    // between.
    group->release();
    EXPECT_EQ(layerOf(x)->getParent(), r.layer());
    EXPECT_EQ(layerOf(y)->getParent(), r.layer());
    EXPECT_EQ(layerOf(group), r.layer());

    // No extra reference this time: the group may be destroyed here, so the checks turn to the
    // root's layer alone.
    second->removeChild(group);
    EXPECT_TRUE(r.layer()->getChildren().empty());
}

TEST(ViewLayers, ADarkViewRegistersItsOverlayWithTheLayerItDrawsInto)
{
    layeredRoot r;
    View* view = addView(r.root.get(), "v", RectInt { 0, 0, 40, 40 });
    runPass(r.root.get());
    view->setIsDark(true);
    // The view has no layer of its own, so its overlay is counted on the root's layer.
    EXPECT_EQ(r.layer()->postDrawCallbackCount(), 1u);
    view->setIsDark(false);
    EXPECT_EQ(r.layer()->postDrawCallbackCount(), 0u);
}
