/*
 * Keeps a tree of bitmaps that views draw into, and composes them into a window. Invalidation
 * records rectangles in the layer, marks its ancestors and reports the visible part to the layer
 * tree. The redraw pass then follows those marks down and has the views repaint their rectangles.
 * Composition is a separate pass that walks the same tree, drawing shadow, bitmap, child layers
 * and post-draw callbacks in that order. A layer's rectangle is in the coordinates of its view's
 * parent, while dirty rectangles are in the coordinates the view draws in, so much of the code
 * converts between the two. A parent holds one reference on each listed child.
 */
#include "kelm/view/layer.h"

#include <algorithm>
#include <memory>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/maskfilter.h"
#include "gk/paint.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/dirtyrectlist.h"
#include "kelm/view/layertree.h"
#include "kelm/core/matrix.h"
#include "kelm/core/saturatingint.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.layer...";

// Process-wide sequence of layer ids. UI thread only.
int g_lastLayerId = 0;

struct tPostDraw {
    Layer::tPostDrawFunction function { nullptr };
    void* argument { nullptr };
};

gk::Rect toRect(const RectInt& r)
{
    return gk::Rect::makeXYWH(float(r.x), float(r.y), float(r.width), float(r.height));
}

RectInt moved(RectInt r, int dx, int dy)
{
    r.x += dx;
    r.y += dy;
    return r;
}

// The view owns the layer it draws into.
bool ownsLayer(const View* view)
{
    const Layer* layer = view->impl()->layer;
    return layer && layer->getView() == view;
}

// The view's outermost own layer: the background layer when there is one.
const Layer* outermostOwnLayer(const View* view)
{
    const tviewimpl* d = view->impl();
    if (d->backgroundLayer)
        return d->backgroundLayer;
    return ownsLayer(view) ? d->layer : nullptr;
}

// Null while the layer is outside a tree or the tree has no root; the invalidating methods then
// report nothing to the window.
View* rootView(LayerTree* tree)
{
    Layer* root = tree ? tree->getRoot() : nullptr;
    return root ? root->getView() : nullptr;
}

// Whether `existing` comes before `added` in view-tree order: an ancestor
// comes before its descendants; otherwise the branches below the nearest
// common ancestor decide by their order among its children.
bool isPreOfView(View* existing, View* added)
{
    if (!existing || !added)
        return true;
    if (added->isDescendantOf(existing))
        return true;
    View* existingBranch = existing;
    for (View* ancestor = existing->getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == added)
            return false;
        if (added->isDescendantOf(ancestor)) {
            View* addedBranch = added;
            while (addedBranch->getParent() != ancestor)
                addedBranch = addedBranch->getParent();
            for (View* next = addedBranch->nextSibling(); next; next = next->nextSibling()) {
                if (next == existingBranch)
                    return false;
            }
            return true;
        }
        existingBranch = ancestor;
    }
    ZASSERT_AT("isPreOfView");
    return true;
}

// The dim overlay of a dark view: its box in the layer's pixels.
void drawDimOverlay(Layer* layer, Canvas& canvas, const RectInt& composed, void* argument)
{
    auto* view = static_cast<View*>(argument);
    View* layerView = layer->getView();
    if (!view || !layerView)
        return;
    const PointInt scroll = view->getScrollPosition();
    // The box starts at the scroll offset because the view's coordinates are those of its content:
    // scrolled down by 30, its visible top edge is at y = 30.
    const RectInt box { scroll.x, scroll.y, view->getRect().width, view->getRect().height };
    const RectInt inView = layer->getRectInView();
    const RectInt inLayer = moved(View::mapRectToAncestor(view, layerView, box), -inView.x, -inView.y);
    view->drawDarkOverlay(canvas, inLayer, composed);
}

} // namespace

struct tlayerimpl {
    // Layer's destructor takes the layer out of its parent's list but leaves this pointer set, so
    // a layer destroyed while still attached is reported here.
    ~tlayerimpl()
    {
        if (parent)
            ZASSERT_AT("tlayerimpl::~tlayerimpl");
    }

    // In drawing order, first at the bottom; each entry holds one reference, taken in
    // addChildInternal.
    std::vector<Layer*> children;
    Layer* parent { nullptr };
    LayerTree* tree { nullptr };
    int blendMode { static_cast<int>(gk::BlendMode::SrcOver) };
    // Not owned, and may be null; the geometry and invalidation code checks for that.
    View* view { nullptr };
    // In the same coordinates as the view's own rectangle, that is, those of the view's parent.
    RectInt rect;
    gk::Bitmap bitmap;
    // Draws into bitmap. It is null while the layer has no pixels, and getBitmap goes by it.
    std::unique_ptr<Canvas> canvas;
    bool visible { true };
    bool transparent { false };
    std::vector<RectInt> dirtyRects;
    // Some layer below has rectangles to redraw; the redraw pass goes down only where this is set.
    bool childDirty { false };
    // When set, the bitmap stays with the view's frame and the scroll offset is applied while
    // drawing into it; otherwise the bitmap holds content coordinates and is shifted when
    // composed.
    bool scrollFixed { false };
    int id { 0 };
    int shadowSize { 0 };
    int shadowAlpha { 127 };
    int alpha { 255 };
    std::vector<tPostDraw> postDrawCallbacks;
};

// ---- Construction.

Layer::Layer(View* view, const char* name) : d(new tlayerimpl())
{
    d->view = view;
    d->id = ++g_lastLayerId;
    if (name && *name)
        setName(name);
    MLOG(20, kTag, "new layer:%s", toString().c_str());
}

Layer::~Layer()
{
    MLOG(20, kTag, "destroy layer:%s", toString().c_str());
    removeAllChildren();
    // A parent still listing the layer would hold a reference, so only a
    // miscounted release gets here: unlink without releasing again.
    if (d->parent) {
        // Reverse iterators search from the end; std::next(it).base() turns the match into the
        // forward iterator that erase needs.
        std::vector<Layer*>& siblings = d->parent->d->children;
        auto it = std::find(siblings.rbegin(), siblings.rend(), this);
        if (it != siblings.rend())
            siblings.erase(std::next(it).base());
    }
    delete d;
}

TAnsiString Layer::toString() const
{
    TAnsiString text = Object::toString();
    text += ",layer.view:(";
    text += d->view ? d->view->toString().c_str() : "null";
    text += ")";
    return text;
}

int Layer::lastLayerId()
{
    return g_lastLayerId;
}

// ---- Tree.

Layer* Layer::getParent() const
{
    return d->parent;
}

LayerTree* Layer::getLayerTree() const
{
    return d->tree;
}

const std::vector<Layer*>& Layer::getChildren() const
{
    return d->children;
}

// Sets the link upward and hands the tree to the whole subtree. It changes neither the child lists
// nor the reference counts; the callers do that.
void Layer::setParent(Layer* parent)
{
    for (Layer* p = parent; p; p = p->d->parent) {
        if (p == this) {
            ZASSERT_AT("Layer::setParent");
            return;
        }
    }
    d->parent = parent;
    setLayerTree(parent ? parent->d->tree : nullptr);
}

void Layer::setLayerTree(LayerTree* tree)
{
    d->tree = tree;
    for (Layer* child : d->children)
        child->setLayerTree(tree);
}

void Layer::addChildInternal(Layer* child)
{
    if (!child)
        return;
    // A layer under itself would make the tree a loop.
    for (Layer* p = this; p; p = p->d->parent) {
        if (p == child) {
            ZASSERT_AT("Layer::addChildInternal");
            return;
        }
    }
    // Taken before leaving the old parent, whose release could otherwise destroy the child in the
    // middle of the move. This reference then belongs to the new parent's list.
    child->addRef();
    child->removeFromParent();
    child->setParent(this);
    std::vector<Layer*>& children = d->children;
    View* added = child->d->view;
    if (children.empty() || !added) {
        children.push_back(child);
    } else {
        // Searches from the back for the last entry that comes before the new view and inserts
        // behind it. With A and C listed, B goes to index 1: C is not before B, but A is. If no
        // entry comes before it, the child goes to the front.
        auto position = children.begin();
        for (size_t i = children.size(); i > 0; --i) {
            if (isPreOfView(children[i - 1]->d->view, added)) {
                position = children.begin() + static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
        children.insert(position, child);
    }
    // Rectangles invalidated before the layer joined still need a redraw.
    if (!child->d->dirtyRects.empty() || child->d->childDirty)
        child->markAncestorsChildDirty();
    child->invalidateComposition();
}

void Layer::removeFromParent()
{
    Layer* parent = d->parent;
    if (!parent)
        return;
    std::vector<Layer*>& siblings = parent->d->children;
    auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    if (it == siblings.rend())
        return;
    // Must come before setParent(nullptr), which clears the tree: without a tree the area the
    // layer covered could not be reported.
    invalidateComposition();
    siblings.erase(std::next(it).base());
    setParent(nullptr);
    // Gives back the list's reference and may destroy the layer, so nothing may touch members
    // after it.
    release();
}

void Layer::removeAllChildren()
{
    std::vector<Layer*> children;
    // The list is emptied first, so nothing that runs during a release finds a half-removed child
    // in it.
    children.swap(d->children);
    for (Layer* child : children) {
        if (child->d->parent != this)
            ZASSERT_AT("Layer::removeAllChildren");
        // The parent is cleared before the release, so a child destroyed by it finds no parent to
        // unlink from.
        child->setParent(nullptr);
        child->release();
    }
}

// ---- Fields.

View* Layer::getView() const
{
    return d->view;
}

void Layer::setView(View* view)
{
    d->view = view;
}

const RectInt& Layer::getRect() const
{
    return d->rect;
}

int Layer::getId() const
{
    return d->id;
}

bool Layer::isVisible() const
{
    return d->visible;
}

// Hidden layers are skipped by both the redraw and the composition. The area is reported either
// way, so hiding a layer also recomposes what lay behind it.
void Layer::setVisible(bool visible)
{
    if (visible == d->visible)
        return;
    d->visible = visible;
    // Redraws asked for while hidden were skipped, not done: the ancestors
    // must walk down to them again.
    if (visible && (!d->dirtyRects.empty() || d->childDirty))
        markAncestorsChildDirty();
    invalidateComposition();
}

void Layer::markAncestorsChildDirty()
{
    // Goes all the way to the root without stopping at a layer already marked, since a marked
    // layer may sit below one whose mark has been cleared.
    for (Layer* p = d->parent; p; p = p->d->parent)
        p->d->childDirty = true;
}

bool Layer::isTransparent() const
{
    return d->transparent;
}

void Layer::setTransparent(bool transparent)
{
    if (transparent == d->transparent)
        return;
    d->transparent = transparent;
    // The bitmap's alpha type is fixed when it is allocated, so a change needs a new bitmap, and
    // the view has to draw again.
    recreateCanvas();
}

int Layer::getAlpha() const
{
    return d->alpha;
}

void Layer::setAlpha(int alpha)
{
    alpha = std::max(0, std::min(255, alpha));
    if (alpha == d->alpha)
        return;
    d->alpha = alpha;
    invalidateComposition();
}

int Layer::getShadowSize() const
{
    return d->shadowSize;
}

void Layer::setShadowSize(int size)
{
    size = std::clamp(size, 0, kMaxGeometry);
    if (size == d->shadowSize)
        return;
    // The old shadow's area is recomposed too.
    invalidateComposition();
    d->shadowSize = size;
    invalidateComposition();
}

int Layer::getShadowAlpha() const
{
    return d->shadowAlpha;
}

int Layer::getBlendMode() const
{
    return d->blendMode;
}

void Layer::setBlendMode(int mode)
{
    // The stored number is cast to the kit's enum when composing, so an invalid one is turned away
    // here and the old mode stays.
    if (!gk::isValidBlendMode(mode)) {
        MLOG(2, kTag, "Layer::setBlendMode(),invalid mode:%d,%s", mode, toString().c_str());
        return;
    }
    d->blendMode = mode;
}

bool Layer::isScrollFixed() const
{
    return d->scrollFixed;
}

void Layer::setScrollFixed(bool fixed)
{
    d->scrollFixed = fixed;
}

Canvas* Layer::getCanvas() const
{
    return d->canvas.get();
}

const gk::Bitmap* Layer::getBitmap() const
{
    return d->canvas ? &d->bitmap : nullptr;
}

const std::vector<RectInt>& Layer::getDirtyRects() const
{
    return d->dirtyRects;
}

bool Layer::isChildDirty() const
{
    return d->childDirty;
}

// ---- Pixels and invalidation.

void Layer::setRect(const RectInt& rect)
{
    if (rect == d->rect)
        return;
    MLOG(20, kTag, "Layer::setRect(),this:%s,rectInParent:%s,originalRect:%s", toString().c_str(),
        rect.toString().c_str(), d->rect.toString().c_str());
    // Reported once with the old rectangle and once with the new, so that the place the layer
    // leaves is recomposed too. A plain move keeps the pixels; only a change of size allocates
    // again, and that reads the rectangle just stored.
    invalidateComposition();
    const bool resized = rect.width != d->rect.width || rect.height != d->rect.height;
    d->rect = rect;
    if (resized)
        recreateCanvas();
    invalidateComposition();
}

void Layer::recreateCanvas()
{
    MLOG_SCOPE_F(19, kTag, "Layer::recreateCanvas()", ":rect(%s),%s", d->rect.toString().c_str(),
        toString().c_str());
    // The old pixels go first, so the early returns below leave the layer without a canvas rather
    // than with one of the wrong size.
    d->canvas.reset();
    d->bitmap.reset();
    if (d->rect.width <= 0 || d->rect.height <= 0)
        return;
    // Content far beyond any screen (a huge margin) gets no pixels there:
    // the bitmap keeps to what the kit can draw and a sane amount of memory.
    const int width = std::min(d->rect.width, kMaxBitmapSide);
    // The width is at least 1 here, because empty rectangles have returned above, so the division
    // is defined. The pixel limit shortens the height and leaves the width alone.
    const int height = std::min<int64_t>({ d->rect.height, kMaxBitmapSide, kMaxBitmapPixels / width });
    if (width != d->rect.width || height != d->rect.height)
        MLOG(MLOG_WARNING, kTag, "Layer::recreateCanvas(),%dx%d kept to %dx%d,%s", d->rect.width, d->rect.height, width,
            height, toString().c_str());
    gk::Bitmap bitmap(width, height, d->transparent ? gk::Bitmap::AlphaType::Premul : gk::Bitmap::AlphaType::Opaque);
    if (!bitmap.allocPixels()) {
        // Without pixels the layer is neither redrawn nor composed.
        MLOG(2, kTag, "Layer::recreateCanvas(),no memory for %dx%d,%s", width, height, toString().c_str());
        return;
    }
    gk::Ref<gk::Canvas> kitCanvas(new gk::Canvas(bitmap));
    d->bitmap = bitmap;
    d->canvas.reset(new Canvas(kitCanvas.get()));
    prefillRect(*d->canvas, RectInt { 0, 0, width, height }, d->transparent);
    if (View* view = d->view) {
        // Marks just the part in view for redraw. The draw bounds are first moved into the view's
        // own coordinates: a view at (20, 30) whose bounds start there gets bounds starting at (0,
        // 0).
        RectInt bounds = view->getDrawBoundsInParent();
        bounds = moved(bounds, -view->getRect().x, -view->getRect().y);
        // Content layers keep content coordinates: the part in view is the
        // one scrolled to.
        if (view->impl()->backgroundLayer != this) {
            const PointInt scroll = view->getScrollPosition();
            bounds = moved(bounds, scroll.x, scroll.y);
        }
        invalidateRect(bounds);
    }
}

// Takes r in the coordinates the layer is drawn in. The whole of r is queued for redraw, but only
// its overlap with the visible part goes to the window.
void Layer::invalidateRect(const RectInt& r)
{
    if (r.isEmpty())
        return;
    addDirtyRect(d->dirtyRects, r);
    View* view = d->view;
    View* root = rootView(d->tree);
    if (view && root) {
        const PointInt scroll = view->getScrollPosition();
        // A background layer draws in the view's own coordinates, which the
        // window sees moved by the scroll offset.
        const RectInt area = view->impl()->backgroundLayer == this ? moved(r, scroll.x, scroll.y) : r;
        RectInt visible = view->getDrawBoundsInParent();
        // Gives the visible part in content coordinates. For a 100x100 view at (20, 30), scrolled
        // down by 50 and with draw bounds equal to its rectangle, this is (0, 50, 100, 100). An r
        // of (0, 0, 100, 40) misses it, so the window is not told, yet r stays queued.
        visible = moved(visible, scroll.x - view->getRect().x, scroll.y - view->getRect().y);
        const RectInt overlap = area.intersected(visible);
        if (!overlap.isEmpty())
            d->tree->invalidateRect(View::mapRectToAncestor(view, root, overlap));
    }
    markAncestorsChildDirty();
}

// Asks the window to compose the layer's area again without redrawing its pixels. It does nothing
// until the layer has a view and belongs to a tree with a root view.
void Layer::invalidateComposition()
{
    View* view = d->view;
    View* root = rootView(d->tree);
    if (!view || !root)
        return;
    const RectInt box { 0, 0, d->rect.width, d->rect.height };
    const RectInt visible = calculateVisibleRect(view, d->shadowSize, box, box);
    if (visible.width == 0 || visible.height == 0)
        return;
    // The visible rectangle keeps its offset, so a shadow above and left of
    // the layer is recomposed as well.
    const RectInt inView = getRectInView();
    const RectInt area { inView.x + visible.x, inView.y + visible.y, visible.width, visible.height };
    d->tree->invalidateRect(View::mapRectToAncestor(view, root, area));
}

bool Layer::redrawDirtyRects()
{
    // Without pixels the queued rectangles and the child mark are kept for a later pass, and the
    // children are not visited.
    if (!d->canvas)
        return false;
    bool drew = false;
    if (!d->dirtyRects.empty()) {
        std::vector<RectInt> rects;
        // Swapped out before drawing, so that a view invalidating itself while it draws queues the
        // rectangle for the next pass instead of changing the list being walked.
        rects.swap(d->dirtyRects);
        View* view = d->view;
        if (view && (view->impl()->layer == this || view->impl()->backgroundLayer == this)) {
            removeContainedRects(rects);
            // The draw call stands left of ||; the other way round, the first success would keep
            // the remaining rectangles from being drawn.
            for (const RectInt& r : rects)
                drew = drawView(view, r) || drew;
        }
    }
    if (d->childDirty) {
        // Cleared before the children are visited, so a mark set while they draw survives for the
        // next pass.
        d->childDirty = false;
        // A child may leave the list while its views draw.
        std::vector<Layer*> children = d->children;
        for (Layer* child : children) {
            if (child->d->visible && child->d->alpha > 0)
                drew = child->redrawDirtyRects() || drew;
        }
    }
    return drew;
}

// Draws v and, through drawContent, the views below it that have no layer of their own. Here r is
// in v's own drawing coordinates. The layer's own view and the nested views take different paths:
// the own view fills the bitmap from its origin, while a nested view is first moved to its place
// in its parent.
bool Layer::drawView(View* v, const RectInt& r)
{
    if (!d->canvas)
        ZASSERT_AT("Layer::drawView");
    if (!v || !d->canvas || v->getEffectiveAlpha() == 0)
        return false;
    Canvas& canvas = *d->canvas;
    gk::Canvas* kit = canvas.getCanvas();
    const int saveCount = kit->save();
    tviewimpl* vd = v->impl();
    const bool own = v == d->view;
    const bool contentLayer = own && vd->layer == this;
    const bool backgroundLayer = own && vd->backgroundLayer == this;
    const PointInt scroll = v->getScrollPosition();
    bool scrolled = false;
    if (contentLayer) {
        const RectInt content = v->getContentBounds();
        // Content may begin at negative coordinates while the bitmap begins at 0: with content.x =
        // -20 the canvas moves right by 20, so that x = -20 lands on the first column.
        if (content.x < 0 || content.y < 0)
            canvas.translate(-std::min(content.x, 0), -std::min(content.y, 0));
        if (d->scrollFixed)
            canvas.translate(-scroll.x, -scroll.y);
    } else if (!own) {
        canvas.translate(v->getRect().x, v->getRect().y);
        if (scroll.x != 0 || scroll.y != 0) {
            canvas.translate(-scroll.x, -scroll.y);
            scrolled = true;
        }
    }
    const int alpha = v->getEffectiveAlpha();
    // The own view is drawn at full strength because its opacity is applied when the layer is
    // composed; applying it here as well would count it twice. A nested view that is partly
    // transparent goes through a temporary layer, so it fades as one picture.
    if (own || alpha == 255) {
        canvas.clipRect(r);
    } else {
        const gk::Rect bounds = toRect(r);
        kit->saveLayerAlpha(&bounds, static_cast<unsigned>(alpha));
    }
    if (!own && v->hasTransform()) {
        Matrix matrix;
        v->getTransformMatrix(matrix);
        kit->concat(*matrix);
    }
    // Old pixels are wiped only for the own view; a nested view must keep what its parent has
    // already drawn beneath it.
    if (own)
        prefillRect(canvas, r, d->transparent);
    bool result = false;
    // With a separate background layer, the background is drawn there and left out of the content
    // layer. For a scrolled nested view the scroll shift is undone around the call, so the
    // background stays with the frame while the content moves.
    if (!(contentLayer && vd->backgroundLayer)) {
        if (scrolled)
            canvas.translate(scroll.x, scroll.y);
        result = v->drawBackgroundWithHooks(canvas, r);
        if (scrolled)
            canvas.translate(-scroll.x, -scroll.y);
    }
    if (!backgroundLayer) {
        drawContent(v, r);
        result = true;
    }
    // Drops every translation, clip, transform and temporary layer added above, so the caller's
    // canvas state is as it was.
    kit->restoreToCount(saveCount);
    return result;
}

// Draws in a fixed order: the view's text, its callback, the scrollbars, then the child views.
// Nested views go back through drawView, which makes the two methods recurse down the view tree.
void Layer::drawContent(View* v, const RectInt& r)
{
    Canvas& canvas = *d->canvas;
    tviewimpl* vd = v->impl();
    v->onDrawText(canvas);
    if (vd->afterDrawContentCallback)
        vd->afterDrawContentCallback(v, canvas);
    for (View* bar : { vd->hScrollbarView, vd->vScrollbarView }) {
        if (!bar || bar->getVisibility() != VISIBILITY_SHOWN || ownsLayer(bar) || bar->getRect().isEmpty())
            continue;
        const RectInt overlap = r.intersected(bar->getRect());
        if (!overlap.isEmpty())
            drawView(bar, View::mapRectToDescendant(v, bar, overlap));
    }
    const PointInt scroll = v->getScrollPosition();
    // The client rectangle is fixed to the frame while r is in content coordinates, so it is moved
    // by the scroll offset before the two are intersected.
    const RectInt clip = r.intersected(moved(v->getClientRect(), scroll.x, scroll.y));
    bool childDrew = false;
    for (View* child = v->firstChild(); child; child = child->nextSibling()) {
        // A child with its own layer is drawn into that layer and joins the picture at
        // composition; drawing it here too would show it twice.
        if (child->getVisibility() != VISIBILITY_SHOWN || ownsLayer(child) || child->isTopLevel())
            continue;
        const RectInt overlap = clip.intersected(child->getDrawBoundsInParent());
        if (!overlap.isEmpty() && drawView(child, View::mapRectToDescendant(v, child, overlap)))
            childDrew = true;
    }
    if (childDrew && vd->afterDrawChildrenCallback)
        vd->afterDrawChildrenCallback(v, canvas);
}

// Composes this layer and everything below it onto the canvas, whose origin the caller has placed
// at the layer's top left corner; r is the part to compose, in the layer's coordinates. Nothing is
// redrawn here: the bitmap is used as the last redraw left it.
bool Layer::calculateOffsetWithSubLayer(Canvas& canvas, const RectInt& r)
{
    View* view = d->view;
    const Layer* outermost = view ? outermostOwnLayer(view) : nullptr;
    // Only the view's outermost layer takes the view's effective alpha; its other layers use their
    // own, so the view's opacity is not put on each of them.
    const int alpha = outermost == this ? view->getEffectiveAlpha() : d->alpha;
    gk::Paint paint;
    paint.setAntiAlias(true);
    paint.setBlendMode(static_cast<gk::BlendMode>(d->blendMode));
    paint.setFilterQuality(1);
    gk::Canvas* kit = canvas.getCanvas();
    const int saveCount = kit->save();
    canvas.clipRect(r);
    if (view && view->hasTransform()) {
        Matrix matrix;
        view->getTransformMatrix(matrix);
        kit->concat(*matrix);
    }
    if (d->shadowSize > 0)
        drawShadow(canvas, paint, alpha);
    if (d->canvas) {
        paint.setColor(gk::colorARGB(static_cast<unsigned>(alpha), 0, 0, 0));
        // Uses the bitmap's size rather than the layer's rectangle, which may be larger when
        // recreateCanvas has limited it; the pixels are thus never stretched.
        const gk::Rect whole = gk::Rect::makeXYWH(0, 0, float(d->bitmap.width()), float(d->bitmap.height()));
        kit->drawBitmapRect(d->bitmap, &whole, whole, &paint);
    }
    composeChildren(canvas, r);
    // A callback may change the list.
    const std::vector<tPostDraw> callbacks = d->postDrawCallbacks;
    for (const tPostDraw& callback : callbacks)
        callback.function(this, canvas, r, callback.argument);
    kit->restoreToCount(saveCount);
    return true;
}

// Takes the paint by value, so the blur and the colour set here don't carry over to the bitmap
// drawn next.
void Layer::drawShadow(Canvas& canvas, gk::Paint paint, int alpha)
{
    const int size = d->shadowSize;
    paint.setMaskFilter(gk::BlurMaskFilter::make(gk::BlurMaskFilter::sigmaForRadius(float(size))));
    // The two opacities multiply: a layer alpha of 128 with a shadow alpha of 127 gives 128 * 127
    // / 255 = 63.
    paint.setColor(gk::colorARGB(static_cast<unsigned>(alpha * d->shadowAlpha / 255), 0, 0, 0));
    // Half the size is added on each side before blurring: size 8 on a 100x40 layer gives (-4, -4,
    // 108, 48).
    const RectInt shadow { -(size / 2), -(size / 2), d->rect.width + size, d->rect.height + size };
    canvas.getCanvas()->drawRect(toRect(shadow), paint);
}

void Layer::composeChildren(Canvas& canvas, const RectInt& r)
{
    View* view = d->view;
    const RectInt a = getRectInView();
    // Works on a copy, so a callback that changes the child list during composition does not upset
    // the loop.
    const std::vector<Layer*> children = d->children;
    for (Layer* child : children) {
        if (!child->d->visible || child->d->alpha <= 0)
            continue;
        if (child->d->parent != this)
            ZASSERT_AT("Layer::calculateOffsetWithSubLayer");
        const RectInt b = child->getRectInView();
        PointInt position { b.x, b.y };
        View* childView = child->d->view;
        // Two layers of one view already share its coordinates; a layer of another view has to be
        // mapped into this one first.
        if (childView != view && childView) {
            const RectInt mapped = View::mapRectToAncestor(childView, view, b);
            position = PointInt { mapped.x, mapped.y };
            // For a scroll-fixed layer, a includes the scroll offset, so it is added here as well
            // and cancels out in dx and dy.
            if (d->scrollFixed && view) {
                const PointInt scroll = view->getScrollPosition();
                position.x += scroll.x;
                position.y += scroll.y;
            }
        }
        const int dx = position.x - a.x;
        const int dy = position.y - a.y;
        const RectInt clip = moved(r, -dx, -dy);
        const RectInt unclipped = child->getClippedRectInParent(false);
        // Turns the clipped rectangle into the child's own coordinates. A 100x500 layer at the
        // origin, scrolled down by 50 in a 100x200 view, is (0, -50, 100, 500) unclipped and (0,
        // 0, 100, 200) clipped, which leaves (0, 50, 100, 200): the rows scrolled into view.
        RectInt visible = moved(child->getClippedRectInParent(true), -unclipped.x, -unclipped.y);
        visible = child->calculateVisibleRect(childView, child->d->shadowSize, visible, visible);
        const RectInt area = visible.intersected(clip);
        if (area.isEmpty())
            continue;
        gk::Canvas* kit = canvas.getCanvas();
        const int saveCount = kit->save();
        if (dx != 0 || dy != 0)
            canvas.translate(dx, dy);
        child->calculateOffsetWithSubLayer(canvas, area);
        kit->restoreToCount(saveCount);
    }
}

// ---- Geometry.

RectInt Layer::getRectInView() const
{
    RectInt r = d->rect;
    if (View* view = d->view) {
        if (d->scrollFixed) {
            const PointInt scroll = view->getScrollPosition();
            r = moved(r, scroll.x, scroll.y);
        }
        r = moved(r, -view->getRect().x, -view->getRect().y);
    }
    return r;
}

// With clip false this is where the layer lies after scrolling; with clip true it is cut to the
// view and to what the view's parent shows. A scroll-fixed layer does not move with the content,
// so no offset is taken off.
RectInt Layer::getClippedRectInParent(bool clip) const
{
    RectInt r = d->rect;
    View* view = d->view;
    if (!view)
        return r;
    if (!d->scrollFixed) {
        const PointInt scroll = view->getScrollPosition();
        r = moved(r, -scroll.x, -scroll.y);
    }
    if (clip) {
        r.intersect(view->getRect());
        if (View* parent = view->getParent())
            r.intersect(parent->getVisibleContentRectInWindow());
    }
    return r;
}

RectInt Layer::calculateVisibleRect(View* view, int shadowSize, const RectInt& fallback, const RectInt& r) const
{
    RectInt visible = fallback;
    // Leaves twice the shadow size on every side, enough to take in the blurred edge: with size 8,
    // a 100x40 box at the origin becomes (-16, -16, 132, 72). An empty box gets no margin.
    if (shadowSize > 0 && !r.isEmpty())
        visible = RectInt { r.x - 2 * shadowSize, r.y - 2 * shadowSize, r.width + 4 * shadowSize,
            r.height + 4 * shadowSize };
    if (!view || !view->hasTransform())
        return visible;
    const RectInt inView = getRectInView();
    const int dx = view->getRect().x - inView.x;
    const int dy = view->getRect().y - inView.y;
    RectInt transformed = moved(view->mapRectByTransform(moved(visible, dx, dy)), -dx, -dy);
    // The result covers the area both with and without the transform, then is cut to the parent's
    // box.
    transformed.unite(visible);
    if (View* parent = view->getParent()) {
        const RectInt box { 0, 0, parent->getRect().width, parent->getRect().height };
        transformed.intersect(View::mapRectToDescendant(parent, view, box));
    }
    return transformed;
}

// ---- Post-draw callbacks.

void Layer::addPostDrawCallback(tPostDrawFunction function, void* argument)
{
    if (!function)
        return;
    for (const tPostDraw& entry : d->postDrawCallbacks) {
        if (entry.function == function && entry.argument == argument)
            return;
    }
    d->postDrawCallbacks.push_back(tPostDraw { function, argument });
}

void Layer::removePostDrawCallback(tPostDrawFunction function, void* argument)
{
    auto& list = d->postDrawCallbacks;
    list.erase(std::remove_if(list.begin(), list.end(),
                   [&](const tPostDraw& e) { return e.function == function && e.argument == argument; }),
        list.end());
}

void Layer::addPostDrawCallback(View* view)
{
    addPostDrawCallback(&drawDimOverlay, view);
}

void Layer::removePostDrawCallback(View* view)
{
    removePostDrawCallback(&drawDimOverlay, view);
}

size_t Layer::postDrawCallbackCount() const
{
    return d->postDrawCallbacks.size();
}

// ---- Pre-fill.

void prefillRect(Canvas& canvas, const RectInt& r, bool transparent)
{
    gk::Canvas* kit = canvas.getCanvas();
    if (!kit || r.isEmpty())
        return;
    gk::Paint paint;
    // A transparent layer has to be cleared, since ordinary drawing would let the old pixels show
    // through; an opaque one is painted over with a solid colour.
    if (transparent) {
        paint.setColor(0x00FF00FFu);
        paint.setBlendMode(gk::BlendMode::Clear);
    } else {
        paint.setColor(0xFFFF00FFu);
    }
    kit->drawRect(toRect(r), paint);
}

} // namespace kelm
