// The view's layers: a content layer of its own when the view asks for one
// (hasLayer, float or a shadow), split into a fixed background layer and a
// scrolling content layer once the view scrolls; otherwise the view draws
// into its nearest ancestor's layer. The layer hooks views call start here.

#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Gives a view its layers and keeps them in step with it. A record's layer is counted and either
// belongs to the view or is the one its nearest ancestor draws into; ownsLayer tells the two apart
// by the layer's view. applyInitCreateLayersIfNeeded picks the case, and inheritLayer carries a
// changed layer down to the views that share it. With a background the chain is parent,
// background, content, and getOwnLayer gives the outermost one, which is attached, shown and
// hidden for the view.
const char* const kTag = "kl.view....";

void notifyTree(Layer* parent)
{
    if (parent && parent->getLayerTree())
        parent->getLayerTree()->onUpdateChildLayerList(parent);
}

// Puts the layer under parent unless it is there already.
void attachUnder(Layer* parent, Layer* layer)
{
    if (!parent || !layer || layer->getParent() == parent || layer == parent)
        return;
    parent->addChildInternal(layer);
    notifyTree(parent);
}

// The layer the nearest ancestor draws into, or null.
Layer* ancestorLayer(const View* view)
{
    // For a scrolling ancestor this is its content layer, not the background, so what is drawn
    // there scrolls along.
    for (View* ancestor = view->getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (Layer* layer = ancestor->impl()->layer)
            return layer;
    }
    return nullptr;
}

// The layer a view draws into, found from the view upward.
Layer* nearestLayer(const View* view)
{
    return view->impl()->layer ? view->impl()->layer : ancestorLayer(view);
}

void setVisibleAndRecompose(Layer* layer, bool visible)
{
    if (layer->isVisible() == visible)
        return;
    layer->setVisible(visible);
    layer->invalidateComposition();
}

bool shownUpToRoot(const View* view)
{
    for (; view; view = view->getParent()) {
        if (view->getVisibility() != VISIBILITY_SHOWN)
            return false;
    }
    return true;
}

// The views below `view` whose layers are not their own, the children then
// the scroll bars.
template <typename F>
void forEachChildAndBar(View* view, F&& visit)
{
    for (View* child = view->firstChild(); child; child = child->nextSibling())
        visit(child);
    // The bars have a parent but are not in the child list, so the walk above misses them.
    for (View* bar : { view->impl()->vScrollbarView, view->impl()->hScrollbarView }) {
        if (bar)
            visit(bar);
    }
}

} // namespace

bool tviewimpl::ownsLayer() const
{
    return layer && layer->getView() == owner;
}

Layer* tviewimpl::getOwnLayer() const
{
    if (!ownsLayer())
        return nullptr;
    return backgroundLayer ? backgroundLayer : layer;
}

void tviewimpl::createLayer(Layer* parent)
{
    // Any layer, even one shared with an ancestor, must be dropped before this call.
    if (layer) {
        ZASSERT_AT("tviewimpl::createLayer");
        return;
    }
    TAnsiString name(owner->getName());
    name += "_contentLayer";
    auto* created = new Layer(owner, name.c_str());
    created->addRef();
    layer = created;
    created->setTransparent(owner->m_transparent);
    created->setAlpha(alpha);
    attachUnder(parent, created);
}

void tviewimpl::createBackgroundLayer()
{
    MLOG_SCOPE_F(19, kTag, "View::createBackgroundLayer", ":%s", owner->toString().c_str());
    if (!ownsLayer()) {
        MLOG(MLOG_ERROR, kTag, "create background failed,missing content layer.");
        return;
    }
    TAnsiString name(owner->getName());
    name += "_backgroundLayer";
    auto* background = new Layer(owner, name.c_str());
    background->addRef();
    backgroundLayer = background;
    background->setScrollFixed(true);
    background->setTransparent(owner->m_transparent);
    background->setAlpha(alpha);
    Layer* parent = layer->getParent();
    // The content layer is held while it changes parents.
    layer->addRef();
    attachUnder(parent, background);
    // The background now stands for the view in the tree: it has the alpha and the transparency,
    // and the content layer goes to 255 so that the alpha is not applied twice.
    layer->setShadowSize(0);
    layer->setTransparent(true);
    layer->setAlpha(255);
    attachUnder(background, layer);
    layer->release();
    if (!rect.isEmpty())
        background->setRect(rect);
}

void tviewimpl::removeBackgroundLayer()
{
    Layer* background = backgroundLayer;
    if (!background)
        return;
    Layer* parent = background->getParent();
    // The content layer moves up to the parent before the background leaves the tree; otherwise it
    // would go out with it.
    if (layer && layer->getParent() == background && parent)
        attachUnder(parent, layer);
    backgroundLayer = nullptr;
    background->removeFromParent();
    background->release();
    if (ownsLayer()) {
        // The content layer is the outermost one again.
        layer->setTransparent(owner->m_transparent);
        layer->setAlpha(alpha);
    }
}

void tviewimpl::inheritLayer(Layer* from)
{
    // Stops at a child with its own layer: only that child's outermost layer is hung under the new
    // one, since the views below it already draw into or hang under the child's.
    forEachChildAndBar(owner, [from](View* child) {
        tviewimpl* cd = child->d;
        if (cd->ownsLayer()) {
            if (!child->isTopLevel())
                attachUnder(from, cd->getOwnLayer());
            return;
        }
        if (child->isTopLevel())
            return;
        assignCounted(cd->layer, from);
        cd->inheritLayer(from);
    });
}

void tviewimpl::applyInitCreateLayersIfNeeded()
{
    if (owner->m_visibility != VISIBILITY_SHOWN)
        return;
    Layer* const oldLayer = layer;
    Layer* const oldBackground = backgroundLayer;
    // Held so that a layer dropped and made again at the same address still
    // counts as a change.
    if (oldLayer)
        oldLayer->addRef();
    if (owner->needsOwnLayer()) {
        // A view drawing into an ancestor's layer that comes to need its own
        // (float set after the first layout, say) lets go of the ancestor's.
        if (layer && !ownsLayer()) {
            Layer* inherited = layer;
            layer = nullptr;
            inherited->release();
        }
        if (!layer) {
            createLayer(owner->isTopLevel() ? nullptr : ancestorLayer(owner));
            if (isFloat)
                layer->setScrollFixed(true);
        }
        // The background stays while the view can scroll or is scrolled: it goes only when
        // scrollable is false and both offsets are 0. A top-level view is not given one here.
        if (!scrollable && scrollX == 0 && scrollY == 0)
            removeBackgroundLayer();
        else if (!backgroundLayer && !owner->isTopLevel())
            createBackgroundLayer();
        // Set on the outermost layer, as createBackgroundLayer takes the shadow off the content
        // layer.
        getOwnLayer()->setShadowSize(shadowSize);
    } else {
        if (!owner->m_parent)
            ZASSERT_AT("tviewimpl::applyInitCreateLayersIfNeeded");
        if (ownsLayer()) {
            removeBackgroundLayer();
            Layer* own = layer;
            layer = nullptr;
            own->removeFromParent();
            own->release();
        }
        assignCounted(layer, ancestorLayer(owner));
    }
    // Only a new content layer concerns the subtree; the background can come or go without
    // changing what the children draw into.
    if (layer != oldLayer)
        inheritLayer(layer);
    if (layer != oldLayer || backgroundLayer != oldBackground) {
        if (backgroundLayer != oldBackground)
            invalidateRect(nullptr, INVALIDATE_ALL, false);
        owner->onDidCreateLayer();
    }
    releaseObject(oldLayer);
}

// ---- The hooks' bodies.

void tviewimpl::syncLayerRects()
{
    if (!ownsLayer())
        return;
    // Content bounds are relative to the view and are moved to where the view stands. With rect at
    // (10, 20) and bounds starting at (0, -30), the content layer starts at (10, -10) and the
    // background at (10, 20).
    RectInt content = owner->getScrollContentBounds();
    content.x += rect.x;
    content.y += rect.y;
    layer->setRect(content);
    if (backgroundLayer)
        backgroundLayer->setRect(rect);
}

void tviewimpl::layersVisibilityChanged(int visibility)
{
    if (ownsLayer()) {
        if (visibility == VISIBILITY_SHOWN)
            syncLayerRects();
        setVisibleAndRecompose(getOwnLayer(), visibility == VISIBILITY_SHOWN);
    }
    const bool shown = visibility != VISIBILITY_HIDDEN;
    owner->enumerateViews(
        [shown](View* view) {
            tviewimpl* vd = view->d;
            if (!vd->ownsLayer())
                return ENUM_CONTINUE;
            Layer* own = vd->getOwnLayer();
            // The view's own flag is not enough: a shown child of a hidden parent must keep its
            // layer hidden.
            setVisibleAndRecompose(own, shownUpToRoot(view));
            if (shown && view->getVisibility() == VISIBILITY_SHOWN) {
                for (Layer* above = own->getParent(); above; above = above->getParent())
                    above->invalidateComposition();
            }
            return ENUM_CONTINUE;
        },
        true);
}

void tviewimpl::invalidateLayers(const RectInt& area, int part)
{
    if (ownsLayer()) {
        if (!backgroundLayer) {
            layer->invalidateRect(area);
            return;
        }
        // With both layers, `part` picks which one is redrawn; with a content layer alone it is
        // not looked at, as everything is drawn there.
        if (part == INVALIDATE_ALL || part == INVALIDATE_BACKGROUND)
            backgroundLayer->invalidateRect(area);
        if (part == INVALIDATE_ALL || part == INVALIDATE_CONTENT)
            layer->invalidateRect(area);
        return;
    }
    if (!owner->m_parent || !layer || !layer->getView())
        return;
    RectInt visible = area;
    if (!visible.intersect(owner->getVisibleDrawBounds()))
        return;
    // The shared layer uses the coordinates of the view that owns it, so the area, already clipped
    // to what this view shows, is mapped up to that view.
    layer->invalidateRect(View::mapRectToAncestor(owner, layer->getView(), visible));
}

void tviewimpl::attachLayersTo(View* parent)
{
    Layer* above = nearestLayer(parent);
    if (owner->isTopLevel())
        return;
    // An own layer takes the layers below it along, so nothing needs to be inherited further down.
    if (ownsLayer()) {
        attachUnder(above, getOwnLayer());
        return;
    }
    if (!above)
        return;
    assignCounted(layer, above);
    inheritLayer(above);
}

void tviewimpl::detachLayers()
{
    // The inner layers hang under the outermost one and leave with it. The record keeps its layer,
    // so attachLayersTo can hang it under a new parent later.
    if (ownsLayer()) {
        getOwnLayer()->removeFromParent();
        return;
    }
    // Every outermost own layer of the subtree leaves, not only the first.
    forEachChildAndBar(owner, [](View* child) { child->d->detachLayers(); });
}

void tviewimpl::destroyLayers()
{
    if (!ownsLayer()) {
        if (backgroundLayer)
            ZASSERT_AT("tviewimpl::~tviewimpl");
        return;
    }
    // Must run before setView(nullptr): ownsLayer compares the layer's view with the owner, and
    // getOwnLayer would give null after it.
    getOwnLayer()->removeFromParent();
    // Views still holding the layers must not reach this view through them.
    layer->setView(nullptr);
    if (backgroundLayer)
        backgroundLayer->setView(nullptr);
}

void tviewimpl::afterLoadLayers()
{
    // Only the outermost layer is set: under a background, the content layer has to stay
    // transparent.
    if (Layer* own = getOwnLayer())
        own->setTransparent(owner->m_transparent);
    if (owner->m_visibility != VISIBILITY_SHOWN)
        layersVisibilityChanged(owner->m_visibility);
}

void tviewimpl::setDarkCallback(bool on)
{
    Layer* target = nearestLayer(owner);
    if (!target)
        return;
    if (on)
        target->addPostDrawCallback(owner);
    else
        target->removePostDrawCallback(owner);
}

// Connects the hooks that view code calls to the record's methods. detachChild tests detachLayers
// before calling it, so detaching works before this has run, just without the layer step.
void installLayerHooks(ViewHooks& hooks)
{
    hooks.visibilityChanged = [](View* view, int, int visibility) { view->impl()->layersVisibilityChanged(visibility); };
    hooks.invalidateLayer = [](View* view, const RectInt& rect, int part) { view->impl()->invalidateLayers(rect, part); };
    hooks.attachChildLayers = [](View* parent, View* child) { child->impl()->attachLayersTo(parent); };
    hooks.detachLayers = [](View* view) { view->impl()->detachLayers(); };
    hooks.destroyLayers = [](View* view) { view->impl()->destroyLayers(); };
    hooks.setPostDrawCallback = [](View* view, bool on, ViewHooks::tOverlay) { view->impl()->setDarkCallback(on); };
    hooks.afterLoad = [](View* view) { view->impl()->afterLoadLayers(); };
    hooks.ownsLayer = [](const View* view) { return view->impl()->ownsLayer(); };
    hooks.syncLayerRects = [](View* view) { view->impl()->syncLayerRects(); };
}

} // namespace kelm
