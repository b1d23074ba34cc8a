#pragma once
// The private record of a View ("d" in log lines): geometry and scrolling,
// layer flags, control states, listener lists and callbacks, text values,
// layout parameters, background, style and resource context, scroll bars,
// binding lists, the action text and the Tab order. Fields in declaration
// order with their initial values. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>
#include "kelm/view/view.h"
#include "kelm/core/tattrvalue.h"
#include "zarn_common/tnotifylist.h"

namespace kelm {

class AnimationStateList;
struct ViewHooks;
class Layer;
class tmouse_model;
struct tviewbindings;

using tNamedNotifyList = zarn::tNotifyList<View*, int64_t>;

// Puts a counted object in a slot: the new reference first, then the old one goes.
template <typename T>
void assignCounted(T*& slot, T* object)
{
    if (slot == object)
        return;
    if (object)
        object->addRef();
    T* old = slot;
    slot = object;
    releaseObject(old);
}

// Indexes of tviewimpl::keptAttrValues.
enum tKeptAttr {
    KEPT_BACKGROUND = 0,
    KEPT_COLOR,
    KEPT_BORDER_COLOR,
    KEPT_BORDER_WIDTH,
    KEPT_BORDER_MODE,
    KEPT_STATE_LIST_ANIMATOR,
    KEPT_ANI,
    KEPT_COUNT,
};

struct tviewimpl {
    explicit tviewimpl(View* owner);
    ~tviewimpl();
    tviewimpl(const tviewimpl&) = delete;
    tviewimpl& operator=(const tviewimpl&) = delete;

    // ---- Operations of the record.
    void setVisibility(int visibility, bool force);
    void invalidateRect(const RectInt* rect, int part, bool force);
    void scrollTo(int x, int y);
    bool updateDefaultDisabledLook();
    void updateMouseModel();
    // The background as a shape drawable, made first when it is none.
    Drawable* ensureShapeBackground();
    // Layers (tviewimpl_layers.cpp). The view owns `layer` when the layer's
    // view is the view itself; its own outermost layer is the background
    // layer when there is one.
    void applyInitCreateLayersIfNeeded();
    void createLayer(Layer* parent);
    void createBackgroundLayer();
    void removeBackgroundLayer();
    bool ownsLayer() const;
    Layer* getOwnLayer() const;
    // The views below that draw into another's layer take `from`; the own
    // layers met on the way go under it.
    void inheritLayer(Layer* from);
    // Bodies of the layer hooks (viewhooks.h).
    void syncLayerRects();
    void layersVisibilityChanged(int visibility);
    void invalidateLayers(const RectInt& area, int part);
    void attachLayersTo(View* parent);
    void detachLayers();
    void destroyLayers();
    void afterLoadLayers();
    void setDarkCallback(bool on);
    void applyControlStates();
    View* setParent(View* parent);
    // Scroll bars (tviewimpl_scrollbars.cpp): made once from the `vscrollbar`
    // (`hscrollbar`) layout; shown, hidden and sized by the mode, the need
    // the view reports and the content; moved to the scroll offset.
    void createVScrollbar();
    void createHScrollbar();
    void updateScrollbars();
    void syncScrollbarPositions();
    bool setResContext(ResContext* context);
    void onThemeChanged();
    // *out gets a reference (or stays null).
    TAttrList** retriveMergedStyleWithStyleNames(TAttrList** out, ResContext* context,
        const std::vector<TAnsiString>* names);
    void setStateListAnimator(Object* animation, bool start);
    void registerNotify(const char* name, tViewNotify* listener, const char* key);
    void unregisterNotify(const char* name, const char* key);
    void clearAllListeners();

    // Box shorthands ("margins", "size", "bkimage", ...): 1 handled, 2
    // handled with a parse error, 0 not a shorthand.
    int initLayoutAttr(const char* name, const tAttrValue& value, ResContext* context);
    // "winTop", "winBottom", "winLeft", "winRight": a position in window
    // coordinates; always 1.
    int applyWindowPositionAttr(const char* name, tAttrValue& value, ResContext* context);
    // The drawable a text names (a new reference), or null.
    static Drawable* resolveDrawableByName(const char* text, ResContext* context);

    // Children (Tab order, child groups, detaching).
    int addToFocusOrder(View* child);
    void removeFromFocusOrder(View* child);
    View* findFirstFocusable(bool checkFocusable);
    View* findLastFocusable(bool checkFocusable);
    View* findNextFocusable(View* from, int direction, bool checkFocusable);
    int childInsertPosition(View* child, View** after, bool reorder);
    void detachChild(View* child, bool invalidate, bool keepWindowInformed, bool keepLayers);
    void removeChild(View* child, bool keepWindowInformed, bool keepLayers);
    static void notifyViewAttached(View* window, View* view);
    static void notifyViewDetached(View* window, View* view);
    static bool qualifiesForFocus(View* view);

    // Edge-aligned children (Tab order above, measuring below): one slot per
    // child; right- (bottom-) aligned children of the floating group asked
    // for, with their order reversed among themselves.
    void prepare_backward_mapVectors(bool floating, std::vector<View*>& right, std::vector<View*>& bottom);
    // First measuring pass over edge-aligned children stretched one way, then
    // the children stretched otherwise; bit 8 of flags picks the floating
    // children. Bits 0 and 1 of *changed: a measured width, height changed.
    void measureEdgeAlignedChildren(uint32_t flags, int width, int height, uint32_t* changed);
    // A child's measure constraint from its parent's: the parent's size less what is used.
    static tMeasureSpec makeChildMeasureSpec(const tMeasureSpec& parent, int used, const tLayoutParam& child);
    // A window that is not a control window: it passes itself to its children.
    static bool isWindowView(const View* view);
    // The colour a state list gives for the states, resolved in the context;
    // opaque black when none, RGB colours made opaque.
    static uint32_t colorForStates(const ColorStateList& list, tControlStatesMask states, ResContext* context);

    // ---- Fields, in declaration order.
    View* owner { nullptr };
    RectInt rect;
    RectInt contentBounds;
    int scrollX { 0 };
    int scrollY { 0 };
    int minwidth { 0 };
    int maxwidth { 0 };
    int minheight { 0 };
    int maxheight { 0 };
    bool hasLayer { false };
    bool layoutSuspended { false };
    int shadowSize { 0 };
    int shadowAlpha { 50 };
    int alpha { 255 };
    bool isFloat { false };   // the "float" property
    bool topMost { false };
    bool scrollable { false };
    bool doubleClickable { false };
    bool vScrollbarShown { false };
    bool laidOut { false };
    int vScrollbarSpace { 0 };
    bool hScrollbarShown { false };
    int hScrollbarSpace { 0 };
    int scrollbarMode { 0 };
    bool autoEffect { false };
    bool defaultDisabledLook { true };
    zarn::tNotifyList<View*, tControlStatesMask, tControlStatesMask> stateChangedListeners;
    zarn::tNotifyList<View*> rectChangedListeners;
    zarn::tNotifyList<View*, tMouseNotifyParams*> mouseDownListeners;
    zarn::tNotifyList<View*, tMouseNotifyParams*> mouseUpListeners;
    zarn::tNotifyList<View*, tMouseNotifyParams*> mouseOutListeners;
    zarn::tNotifyList<View*, tMouseNotifyParams*> mouseInListeners;
    PointInt floatOffset;
    PointInt lastFloatScroll;
    tMessageHook messageHook { nullptr };
    void* messageHookUserData { nullptr };
    // Name (compared exactly) to its list; made on first registration.
    std::unordered_map<std::string, tNamedNotifyList*>* namedNotifies { nullptr };
    // The named list fireNotify is calling, else null.
    tNamedNotifyList* callingList { nullptr };
    tDropFilesCallback dropFilesCallback;
    std::function<bool(View* view, void* dragParams)> dragOverCallback;
    tKeyCallback keyCallback;
    tDrawCallback afterDrawContentCallback;
    tDrawCallback afterDrawBackgroundCallback;
    tDrawCallback beforeDrawBackgroundCallback;
    tDrawCallback afterDrawChildrenCallback;
    tPopupMenuBeforeCallback m_onPopupMenuBeforeCallback;
    zarn::tNotifyList<View*, int64_t> childAddedListeners;
    std::function<int()> vScrollbarNeedCallback;
    std::function<int()> hScrollbarNeedCallback;
    // Embedded, holding a reference of its own for the record's life.
    ColorStateList backgroundTint;
    int backgroundTintMode { 5 };   // src_in
    bool isDark { false };
    bool updatingScrollbars { false };
    bool scrollbarUpdatePending { false };
    // The content bounds the scroll bars were last decided on.
    RectInt scrollbarsDecidedOn;
    float rotation { 0 };
    float pivotX { 0.5f };
    float pivotY { 0.5f };
    float scaleX { 1 };
    float scaleY { 1 };
    int translationX { 0 };
    int translationY { 0 };
    TWideString text;
    int textAlign { 0x404 };
    bool textWrap { true };
    int textMarginLeft { 0 };
    int textMarginTop { 0 };
    int textMarginRight { 0 };
    int textMarginBottom { 0 };
    bool singleline { false };
    bool textEllipsis { false };
    tLayoutParam left { tLayoutParam::MODE_NOT_SET, 0 };
    tLayoutParam top { tLayoutParam::MODE_NOT_SET, 0 };
    tLayoutParam width { tLayoutParam::MODE_NOT_SET, 0 };
    tLayoutParam height { tLayoutParam::MODE_NOT_SET, 0 };
    int weight { -1 };
    Drawable* background { nullptr };   // counted
    tAttrValue keptAttrValues[KEPT_COUNT];
    TAttrList* style { nullptr };   // counted
    int backgroundAlign { 0x808 };
    int* backgroundMargins { nullptr };   // left, top, right, bottom; allocated when set
    bool ownsBackgroundShape { false };
    TAnsiString action;
    bool penDown { false };
    bool pointerInside { false };
    bool resContextDirty { true };
    PointInt pressPoint;
    tControlStatesMask controlStates { kNewViewStates };
    tControlStatesMask appliedControlStates { 0 };
    // The layer the view draws into: its own content layer or the nearest
    // ancestor's. Counted.
    Layer* layer { nullptr };
    Theme* mergedTheme { nullptr };   // counted
    // Bits 1 and 2: the width, the height followed the content (a wrapping
    // ancestor) when the view was last measured; 0xFF before the first time.
    uint8_t measuredDependence { 0xFF };
    TAttrList* theme { nullptr };   // counted
    ResContext* resContext { nullptr };   // counted
    Resources* resources { nullptr };   // counted
    bool ownsResources { false };
    TAnsiString hscrollbar;
    TAnsiString vscrollbar;
    View* vScrollbarView { nullptr };   // owned; parent is the view, not in the child list
    View* hScrollbarView { nullptr };
    Layer* backgroundLayer { nullptr };   // counted
    bool inLayoutPass { false };
    int scrollInsetTop { 0 };
    int scrollInsetBottom { 0 };
    int scrollInsetLeft { 0 };
    int scrollInsetRight { 0 };
    int cursor { 0 };
    TAnsiString popupMenu;
    // The "@ct:" binding lists, dependants, flags and guards; made on first
    // use by the binding code, owned.
    tviewbindings* bindings { nullptr };
    tmouse_model* mouseModel { nullptr };   // owned
    Object* activeAnimator { nullptr };   // counted
    AnimationStateList* stateListAnimator { nullptr };   // counted
    bool inRectChanged { false };
    std::vector<View*>* focusOrder { nullptr };
    bool dragging { false };
    // Set by onKeyDown, cleared by onKeyUp.
    bool keyDown { false };

    // Set by the destructor's first step: layout requests and the operations
    // that check it do nothing from then on.
    bool dying { false };
    // The animation set through "ani" (kept, not started).
    Object* animation { nullptr };   // counted
};

// Points the layer hooks of views at the record's layer operations.
void installLayerHooks(ViewHooks& hooks);

} // namespace kelm
