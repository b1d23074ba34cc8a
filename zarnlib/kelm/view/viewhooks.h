#pragma once
// What views need from the parts built on top of them: the application and
// its windows (posting, capture, the application theme), layers, the "@ct:"
// bindings and the "action" text, shapes. Each of those installs its hooks
// at start-up; an empty hook makes the operation a no-op (or answers the
// stated default), so views work headless and in tests without them. The
// animation hooks start filled in (viewhooks.cpp). UI thread only.

#include <cstdint>
#include <functional>
#include "kelm/core/rectint.h"

namespace kelm {

class Canvas;
class ColorStateList;
class Drawable;
class Message;
class Object;
class ResContext;
class TAttrList;
class View;

struct ViewHooks {
    // Application: posts a heap copy of the message to the window (or the
    // thread); 0 when posted. A runner the message carries is the hook's from
    // then on, freed by it when the post fails. Empty: answers 2.
    std::function<int(const Message& message, View* window)> postMessage;
    // Application: the theme of the application's resource context.
    std::function<TAttrList*()> applicationTheme;
    // Window: a layout pass of the window's tree on a later turn.
    std::function<void(View* window)> requestLayout;
    // Window: the capture is released when the captured view is `subtree`
    // or inside it.
    std::function<void(View* window, View* subtree)> releaseCaptureWithin;

    // Layers: after a visibility change (own layer rectangles and visible
    // flags, descendants' layers recomposed).
    std::function<void(View* view, int oldVisibility, int newVisibility)> visibilityChanged;
    // Layers: invalidates a rectangle (owner's content coordinates) of the
    // layer the view draws into; part 1 whole, 2 background, 3 content.
    std::function<void(View* owner, const RectInt& rect, int part)> invalidateLayer;
    // Layers: the child's subtree layers join the nearest layer above parent.
    std::function<void(View* parent, View* child)> attachChildLayers;
    // Layers: the first layer owned by the view or a descendant leaves its
    // parent layer.
    std::function<void(View* view)> detachLayers;
    // Layers: the view's own layers go (view destruction).
    std::function<void(View* view)> destroyLayers;
    // Layers: the nearest layer from the view upward calls `overlay` after it
    // was composed (on), with the view's rect in the layer's coordinates and
    // the composed dirty rect; or forgets it (off).
    using tOverlay = std::function<void(Canvas& canvas, const RectInt& rectInLayer, const RectInt& dirty)>;
    std::function<void(View* view, bool on, tOverlay overlay)> setPostDrawCallback;
    // Layers: after loading, the own layer follows the view's `transparent`;
    // a view loaded hidden hides its subtree's layers.
    std::function<void(View* view)> afterLoad;
    // Layers: whether the view owns the layer it draws into.
    std::function<bool(const View* view)> ownsLayer;

    // Scrolling: the scroll bars follow the new position, floating children
    // keep their place, the platform window repaints.
    std::function<void(View* view)> afterScroll;

    // Layout: the view's own layers take their rects (content layer: the
    // scroll content bounds moved by the view's origin; background layer:
    // the view's rect).
    std::function<void(View* view)> syncLayerRects;
    // Scroll bars: a new scroll bar view (no reference taken yet) built in
    // the context from the named layout, implementing ScrollbarControl; null
    // when none can be made. The scroll bar control installs it.
    std::function<View*(ResContext* context, const char* layoutName)> newScrollbar;
    // Drawables: the intrinsic size; false when the drawable has none.
    std::function<bool(Drawable* drawable, int* width, int* height)> drawableIntrinsicSize;

    // Drawables: whether it is a shape; a new shape drawable named so, loaded
    // in the context (a new reference); the drawable's state (true when it
    // changed); whether drawing for a state differs.
    std::function<bool(Drawable* drawable)> isShapeDrawable;
    std::function<Drawable*(const char* name, ResContext* context)> newShapeDrawable;
    std::function<bool(Drawable* drawable, uint64_t state)> drawableSetState;
    std::function<bool(Drawable* drawable, uint64_t state)> drawableIsStateful;
    // Shapes: fill colours, border colours, border width, border sides (1
    // left, 2 top, 4 right, 8 bottom); true when the shape changed. Corner
    // radius of corner 0..3 (top-left, top-right, bottom-left,
    // bottom-right), -1 for all four; reading -1 answers the top-left.
    std::function<bool(Drawable* shape, const ColorStateList& colors)> shapeSetFillColors;
    std::function<bool(Drawable* shape, const ColorStateList& colors)> shapeSetBorderColors;
    std::function<bool(Drawable* shape, int width)> shapeSetBorderWidth;
    std::function<bool(Drawable* shape, int sides)> shapeSetBorderSides;
    std::function<bool(Drawable* shape, int corner, int radius)> shapeSetCornerRadius;
    std::function<float(Drawable* shape, int corner)> shapeCornerRadius;
    // Drawables: a private copy of the description before it is changed.
    std::function<void(Drawable* drawable)> mutateDrawable;

    // Animations: stop; bind to the view and start (or resume); copy; the
    // repeat count (0 endless); unbind from a view being destroyed.
    std::function<void(Object* animation)> stopAnimation;
    std::function<void(Object* animation, View* view, bool start)> playAnimation;
    std::function<Object*(Object* animation)> cloneAnimation;
    std::function<int(Object* animation)> repeatCount;
    std::function<void(Object* animation)> unbindAnimation;

    // Bindings: remove every layout and other binding of the view; move the
    // pending ones parsed during the load into the active lists and resolve
    // them; re-evaluate the other bindings of the view's dependants; bind the
    // "action" text.
    std::function<void(View* view)> removeBindings;
    std::function<void(View* view)> bindingsLoaded;
    std::function<void(View* view)> reevaluateOtherDependants;
    std::function<void(View* view, const char* action)> bindAction;

    static ViewHooks& instance();
};

} // namespace kelm
