#pragma once
// The per-window root of the layers: the window-sized canvas on the platform
// bitmap device, the window's dirty rectangles and the root layer (the window
// view's own layer). It reaches its window only through the invalidation
// handler its owner sets (the window asks for one repaint there).
//
// A paint: root->redrawDirtyRects(), then composeDirtyRects(), then the
// overlay painter over the union; redrawAndCompose() does the three.
// UI thread only.

#include <functional>
#include <memory>
#include <vector>
#include "kelm/core/rectint.h"

namespace kelm {

class BitmapPlatformDevice;
class Canvas;
class Layer;

class LayerTree {
public:
    // rect in the root layer's view coordinates (the window's).
    using tInvalidateHandler = std::function<void(const RectInt& rect)>;
    // Painted over the composed window; rect is the union just composed.
    using tOverlayPainter = std::function<void(Canvas& canvas, const RectInt& rect)>;

    LayerTree();
    ~LayerTree();
    LayerTree(const LayerTree&) = delete;
    LayerTree& operator=(const LayerTree&) = delete;

    // ---- Set by the window.
    void setInvalidateHandler(tInvalidateHandler handler);
    // The window's client size; a change asks for a new canvas.
    void setSize(int width, int height);
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool needsNewCanvas() const { return m_needsNewCanvas; }
    void setNeedsNewCanvas() { m_needsNewCanvas = true; }
    // Per-pixel alpha window; a change drops the canvas (ensureCanvas makes
    // the new one).
    void setTransparent(bool transparent);
    bool isTransparent() const { return m_transparent; }
    // Takes a reference on the new root, releases the old one.
    void setRoot(Layer* root);
    Layer* getRoot() const { return m_root; }
    void setOverlayPainter(tOverlayPainter painter);
    const tOverlayPainter& getOverlayPainter() const { return m_overlayPainter; }

    // ---- Canvas.
    // Makes the window canvas when there is none or the size changed, and
    // invalidates the whole window; false when the device cannot be made.
    bool ensureCanvas();
    Canvas* getCanvas() const { return m_canvas.get(); }
    BitmapPlatformDevice* getDevice() const { return m_device.get(); }
    // Drops the canvas and its device.
    void dropCanvas();

    // ---- Dirty rectangles and painting.
    // Clipped to the root layer's size, merged, and passed to the handler.
    void invalidateRect(const RectInt& rect);
    const std::vector<RectInt>& getDirtyRects() const { return m_dirtyRects; }
    // Composes the layers into the window canvas inside every dirty rectangle.
    void composeDirtyRects();
    // Redraws the dirty layers, composes, paints the overlay; answers the
    // window area that changed (empty when nothing was dirty).
    RectInt redrawAndCompose();
    // After the children of parent changed.
    void onUpdateChildLayerList(Layer* parent);

private:
    std::unique_ptr<BitmapPlatformDevice> m_device;
    std::unique_ptr<Canvas> m_canvas;
    std::vector<RectInt> m_dirtyRects;
    bool m_needsNewCanvas { false };
    int m_width { 0 };
    int m_height { 0 };
    bool m_transparent { false };
    tInvalidateHandler m_invalidateHandler;
    Layer* m_root { nullptr };
    tOverlayPainter m_overlayPainter;
};

} // namespace kelm
