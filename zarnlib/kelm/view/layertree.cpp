/*
 * Keeps a window's composed picture current. Invalidated areas are clipped, collected in the dirty
 * list and reported to the handler; a paint redraws the layers' own bitmaps, then composes them
 * into the window canvas rectangle by rectangle. Size and transparency changes only mark or drop
 * the canvas, and ensureCanvas() rebuilds it on the next paint, adding the whole window to the
 * same dirty list.
 */
#include "kelm/view/layertree.h"

#include "gk/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/view/dirtyrectlist.h"
#include "kelm/view/layer.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.layertre";

} // namespace

LayerTree::LayerTree() = default;

LayerTree::~LayerTree()
{
    MLOG_SCOPE(19, kTag, "LayerTree::~LayerTree()");
    dropCanvas();
    m_overlayPainter = nullptr;
    m_dirtyRects.clear();
    // Goes through setRoot() so that a root kept alive by another reference loses its pointer to
    // this tree before the tree is gone.
    setRoot(nullptr);
}

// ---- Set by the window.

void LayerTree::setInvalidateHandler(tInvalidateHandler handler)
{
    m_invalidateHandler = std::move(handler);
}

void LayerTree::setSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    // The old canvas stays in place until ensureCanvas() replaces it, so a run of size changes
    // costs one new bitmap.
    m_needsNewCanvas = true;
}

void LayerTree::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    // Opacity is fixed when the device is created, so the existing bitmap cannot be kept.
    dropCanvas();
}

void LayerTree::setRoot(Layer* root)
{
    if (root == m_root)
        return;
    if (root)
        root->addRef();
    Layer* old = m_root;
    m_root = root;
    if (root)
        root->setLayerTree(this);
    if (old) {
        old->setLayerTree(nullptr);
        old->release();
    }
}

void LayerTree::setOverlayPainter(tOverlayPainter painter)
{
    m_overlayPainter = std::move(painter);
}

// ---- Canvas.

bool LayerTree::ensureCanvas()
{
    // With no area the present canvas, if there is one, is kept and the flag stays set, so the
    // rebuild waits for a usable size.
    if ((m_canvas && !m_needsNewCanvas) || m_width <= 0 || m_height <= 0)
        return m_canvas != nullptr;
    // Clearing the flag before the device exists loses nothing on failure: m_canvas is then null,
    // which alone makes the next call try again.
    m_needsNewCanvas = false;
    dropCanvas();
    m_device.reset(BitmapPlatformDevice::create(m_width, m_height, !m_transparent));
    if (!m_device) {
        MLOG(2, kTag, "LayerTree::ensureCanvas(),no bitmap device for %dx%d", m_width, m_height);
        return false;
    }
    gk::Ref<gk::Canvas> kitCanvas(new gk::Canvas(m_device->bitmap()));
    m_canvas.reset(new Canvas(kitCanvas.get()));
    invalidateRect(RectInt { 0, 0, m_width, m_height });
    return true;
}

void LayerTree::dropCanvas()
{
    // The canvas draws into the device's bitmap, so it goes first.
    m_canvas.reset();
    m_device.reset();
}

// ---- Dirty rectangles and painting.

void LayerTree::invalidateRect(const RectInt& rect)
{
    const RectInt bounds = m_root ? RectInt { 0, 0, m_root->getRect().width, m_root->getRect().height }
                                  : RectInt { 0, 0, m_width, m_height };
    const RectInt area = rect.intersected(bounds);
    if (area.isEmpty())
        return;
    addDirtyRect(m_dirtyRects, area);
    if (m_invalidateHandler)
        m_invalidateHandler(area);
}

void LayerTree::composeDirtyRects()
{
    // Must come before the swap: a new canvas adds the full window to m_dirtyRects, and that
    // rectangle belongs to this round.
    ensureCanvas();
    std::vector<RectInt> rects;
    // Working on a swapped-out list lets anything invalidated during composition wait for the next
    // paint instead of changing the list being walked.
    rects.swap(m_dirtyRects);
    if (!m_canvas) {
        // Nothing to compose into; the next canvas invalidates the whole window.
        if (!rects.empty())
            MLOG(17, kTag, "LayerTree::composeDirtyRects(),no canvas,%d rects dropped", int(rects.size()));
        return;
    }
    removeContainedRects(rects);
    Canvas& canvas = *m_canvas;
    const RectInt inView = m_root ? m_root->getRectInView() : RectInt();
    const RectInt rootBox { 0, 0, inView.width, inView.height };
    for (const RectInt& r : rects) {
        prefillRect(canvas, r, m_transparent);
        if (!m_root || !m_root->isVisible())
            continue;
        // Window to root layer coordinates: with the root at (10, 20), a rectangle at (15, 30)
        // becomes (5, 10).
        const RectInt local { r.x - inView.x, r.y - inView.y, r.width, r.height };
        if (local.isEmpty() || local.intersected(rootBox).isEmpty())
            continue;
        // The window canvas's origin becomes the root layer's.
        gk::Canvas* kit = canvas.getCanvas();
        const int saveCount = kit->save();
        canvas.translate(inView.x, inView.y);
        m_root->calculateOffsetWithSubLayer(canvas, local);
        kit->restoreToCount(saveCount);
    }
}

RectInt LayerTree::redrawAndCompose()
{
    // A pending canvas change alone does not start a paint; something must have been invalidated.
    if (m_dirtyRects.empty())
        return RectInt();
    // A new canvas invalidates the whole window: it belongs in this paint's area.
    ensureCanvas();
    if (m_root)
        m_root->redrawDirtyRects();
    // Taken after the redraw, to include what that may add, and before composeDirtyRects(), which
    // empties the list.
    const RectInt area = unionOfRects(m_dirtyRects);
    composeDirtyRects();
    if (!area.isEmpty() && m_overlayPainter && m_canvas)
        m_overlayPainter(*m_canvas, area);
    return area;
}

void LayerTree::onUpdateChildLayerList(Layer* parent)
{
    MLOG(20, kTag, "LayerTree::onUpdateChildLayerList,layer:%s", parent ? parent->toString().c_str() : "null");
    if (!m_root)
        MLOG(19, kTag, "onUpdateChildLayerList:rootlayer is null.");
}

} // namespace kelm
