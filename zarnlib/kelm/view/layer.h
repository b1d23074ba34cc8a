#pragma once
// An off-screen layer of a view: a bitmap with its own Canvas, owned by the
// view that needs a layer of its own (the window's root view always, others
// as their private state decides). Views without a layer draw into the layer
// of their nearest ancestor that has one.
//
// Painting runs in two phases: redrawDirtyRects() asks the owning view and
// its layer-less descendants to draw the invalidated rectangles into the
// bitmap; calculateOffsetWithSubLayer() composes the layer (shadow, bitmap
// with alpha, blend mode and the view's transform, sub-layers, post-draw
// callbacks) into the window canvas. Moving a layer or changing its alpha or
// shadow only asks for composition (invalidateComposition()).
//
// Ownership: counted; the owning view holds one reference, a parent layer
// one on each child. The view is not referenced. UI thread only.

#include <cstddef>
#include <vector>
#include "kelm/core/object.h"
#include "kelm/core/rectint.h"

namespace gk {
class Bitmap;
class Paint;
}

namespace kelm {

class Canvas;
class LayerTree;
class View;
struct tlayerimpl;

class Layer : public Object {
public:
    // Runs after the layer and its sub-layers were composed; composed is the
    // rectangle in the layer's pixels.
    using tPostDrawFunction = void (*)(Layer* layer, Canvas& canvas, const RectInt& composed, void* argument);

    // A layer's bitmap keeps to these, whatever its rectangle: the kit draws
    // no surface wider or taller than 32767 pixels.
    static constexpr int kMaxBitmapSide = 32767;
    static constexpr int64_t kMaxBitmapPixels = int64_t(32) * 1024 * 1024;

    Layer(View* view, const char* name);
    ~Layer() override;

    int classId() const override { return CLASSID_LAYER; }
    const char* className() const override { return "Layer"; }
    // The object text, then ",layer.view:(" with the view's text and ")".
    TAnsiString toString() const override;

    // ---- Tree.
    Layer* getParent() const;
    LayerTree* getLayerTree() const;
    const std::vector<Layer*>& getChildren() const;
    // Gives the whole subtree the parent's tree (none without a parent).
    void setParent(Layer* parent);
    void setLayerTree(LayerTree* tree);
    // Takes a reference, leaves the old parent and goes in view-tree order.
    void addChildInternal(Layer* child);
    // Recomposes the old place; the parent's reference goes (the layer may
    // be destroyed).
    void removeFromParent();
    // Detaches and releases every child.
    void removeAllChildren();

    // ---- Fields.
    View* getView() const;
    void setView(View* view);
    // In the coordinates of the owning view's parent.
    const RectInt& getRect() const;
    // A new size makes new pixels; both areas are recomposed.
    void setRect(const RectInt& rect);
    int getId() const;
    // Hidden layers are neither redrawn nor composed; a change recomposes
    // the layer's area.
    bool isVisible() const;
    void setVisible(bool visible);
    // Premultiplied pixels when true, opaque when false; a change makes new pixels.
    bool isTransparent() const;
    void setTransparent(bool transparent);
    // Used when the layer is not its view's outermost own layer (that one
    // takes the view's effective alpha).
    int getAlpha() const;
    void setAlpha(int alpha);
    int getShadowSize() const;
    void setShadowSize(int size);
    int getShadowAlpha() const;
    // Numbered as gk::BlendMode.
    int getBlendMode() const;
    void setBlendMode(int mode);
    // The layer does not move with its view's scroll offset.
    bool isScrollFixed() const;
    void setScrollFixed(bool fixed);
    // The pixels and their Canvas; null while the rect has no area.
    Canvas* getCanvas() const;
    const gk::Bitmap* getBitmap() const;
    // In the owning view's content coordinates.
    const std::vector<RectInt>& getDirtyRects() const;
    bool isChildDirty() const;

    // ---- Pixels and invalidation.
    // Frees the pixels and, with an area, makes new ones pre-filled and
    // invalidates the whole view.
    void recreateCanvas();
    // r in the owning view's content coordinates: redrawn, and recomposed in
    // the window.
    void invalidateRect(const RectInt& r);
    // The layer's area (shadow included) is recomposed; nothing redraws.
    void invalidateComposition();
    // Redraws the dirty rectangles of this layer and of its dirty visible
    // sub-layers; true when anything was drawn.
    bool redrawDirtyRects();
    // Draws v (the owning view or a layer-less descendant) inside r (v's
    // content coordinates); false when nothing could draw.
    bool drawView(View* v, const RectInt& r);
    // Composes the layer into canvas, whose origin is the layer's; r in the
    // layer's pixels. Always true.
    bool calculateOffsetWithSubLayer(Canvas& canvas, const RectInt& r);

    // ---- Geometry.
    // The rect in the view's own coordinates (scroll fixed layers add the
    // scroll offset).
    RectInt getRectInView() const;
    // The rect in the view's parent, scrolled unless scroll fixed; clipped
    // to the view and its parent's visible content when clip.
    RectInt getClippedRectInParent(bool clip) const;
    // r grown by the shadow (2 x shadowSize each side), else fallback; with a
    // view transform, united with the transformed area inside the parent.
    RectInt calculateVisibleRect(View* view, int shadowSize, const RectInt& fallback, const RectInt& r) const;

    // ---- Post-draw callbacks (one entry per function and argument).
    void addPostDrawCallback(tPostDrawFunction function, void* argument);
    void removePostDrawCallback(tPostDrawFunction function, void* argument);
    // The dim overlay of a dark view drawing into this layer.
    void addPostDrawCallback(View* view);
    void removePostDrawCallback(View* view);
    size_t postDrawCallbackCount() const;

    // The process-wide counter layer ids come from.
    static int lastLayerId();

private:
    // The content of drawView: text, scroll bars, layer-less children.
    void drawContent(View* v, const RectInt& r);
    void drawShadow(Canvas& canvas, gk::Paint paint, int alpha);
    void composeChildren(Canvas& canvas, const RectInt& r);
    void markAncestorsChildDirty();

    tlayerimpl* d { nullptr };
};

// Fills r so that views start from a known state: cleared to transparent on
// a transparent target, opaque magenta (0xFFFF00FF) on an opaque one, so a
// spot no view paints shows.
void prefillRect(Canvas& canvas, const RectInt& r, bool transparent);

} // namespace kelm
