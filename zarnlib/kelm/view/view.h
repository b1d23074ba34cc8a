#pragma once
// The base of every control and window: a node of the view tree with its box
// values, text colours and font, configured through its property list, built
// from an XML element, drawing its background and text into a layer.
//
// Ownership: views are reference counted; a parent holds one reference on
// each child. The private record `tviewimpl` (tviewimpl.h) holds most of the
// state; the box values, visibility, text colours, font and tree links live
// here. UI thread only; nothing throws.

#include <cstdint>
#include <functional>
#include <vector>
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/component.h"
#include "kelm/drawable/drawable.h"
#include "kelm/view/tnotifyparams.h"
#include "kelm/view/message.h"
#include "kelm/core/pointint.h"
#include "kelm/core/rectint.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/core/tlayoutparam.h"
#include "kelm/core/tmeasurespec.h"
#include "zarn_common/tnotifytmp.h"
#include "zarn_common/twidestring.h"

namespace kelm {

class AnimationStateList;
class Canvas;
class Font;
class Matrix;
class Resources;
class Theme;
class View;
struct tviewimpl;

// Answer of an enumeration callback.
enum tEnumerateViewResult {
    ENUM_CONTINUE = 0,   // go on, and descend into this view when deep
    ENUM_STOP = 1,       // stop: this view is the result
    ENUM_SKIP = 2,       // go on without descending
};

// Visibility values.
enum tVisibility {
    VISIBILITY_HIDDEN = 0,   // not measured, laid out, drawn or hit
    VISIBILITY_SHOWN = 1,
    VISIBILITY_GHOST = 2,    // keeps its space; neither drawn nor offered input
};

// Invalidation parts.
enum tInvalidatePart {
    INVALIDATE_ALL = 1,
    INVALIDATE_BACKGROUND = 2,
    INVALIDATE_CONTENT = 3,
};

// Listener kinds of the view's lists.
using tViewNotify = zarn::tNotifyTmp<void, View*, int64_t>;
using tViewNotifyFunction = std::function<void(View* view, int64_t value)>;
using tClickListener = std::function<void(View* view, tClickNotifyParams* params)>;
using tMouseListener = std::function<void(View* view, tMouseNotifyParams* params)>;
using tRectChangedListener = std::function<void(View* view)>;
using tStateChangedListener = std::function<void(View* view, tControlStatesMask oldMask, tControlStatesMask newMask)>;
using tDropFilesCallback = std::function<bool(View* target, View* source, tDropFilesNotifyParams* params, int flags)>;
using tKeyCallback = std::function<bool(View* view, const tKeyNotifyParams* params)>;
using tPopupMenuBeforeCallback = std::function<bool(View& view, View& menu, const PointInt& point)>;
using tDrawCallback = std::function<void(View* view, Canvas& canvas)>;
using tMessageHook = bool (*)(View* view, Message* message, void* userData);
using tChildFilter = bool (*)(View* child, void* data);

// Four box sides in pixels.
struct tBoxSides {
    int left { 0 };
    int top { 0 };
    int right { 0 };
    int bottom { 0 };

    bool operator==(const tBoxSides& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class View : public Component, public ComponentClient, public Drawable::AnimationSupporter {
public:
    explicit View(ResContext* context = nullptr);
    ~View() override;

    // ---- Object, ResObject and Component operations View overrides.
    int classId() const override { return CLASSID_VIEW; }
    const char* className() const override { return "View"; }
    // Box and layout attributes first, then the property list.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    bool getAttrValue(const char* name, tAttrValue& out) override;
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    void onAfterLoad() override;
    tparseResult onInitWithIncludeNode(XmlAttribute* firstAttribute, XmlNode* includedRoot,
        ResContext* context) override;
    // The theme attribute list in effect: the view's own, else the nearest
    // ancestor's (the application's at the root).
    TAttrList* getTheme() override;
    bool isPropertyAtDefault(Property* property) override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    void dumpResourceTree() override;
    bool isOwnedView() override { return false; }
    bool arePropertiesDeclared() override;
    // Applies an attribute text at run time, in the view's own context when
    // none is given.
    tparseResult setAttr(const char* name, const char* text, ResContext* context) override;
    bool onSaveSubNodes(XmlNode* element) override { (void)element; return false; }
    void onDidSave() override {}

    // ComponentClient: children created from this view's XML.
    void onDidCreateComponent(XmlNode* element, Component* parent, Component* child) override;
    void onWillDestroyComponent(Component* component) override { (void)component; }

    // Drawable::AnimationSupporter: the background redraws in the background
    // part, other drawables in the content.
    void invalidateDrawable(Drawable* drawable) override;

    // ---- View's own operations, in slot order.
    virtual void* getUserData() { return m_userData; }
    virtual void setUserData(void* data) { m_userData = data; }
    // Null for an id of 0 or less (logged) and for the view's own id.
    virtual View* findViewById(int id, bool deep);
    // Name compared ignoring ASCII case; logged when nothing matches unless
    // the quiet-lookup flag is set.
    virtual View* findViewByName(const char* name, bool deep);
    // Children count from 0; the vertical scroll bar, then the horizontal
    // one, come after them; -1 for a stranger.
    virtual int indexOfChild(View* child);
    virtual void hide();
    virtual void show();
    // Null: the whole view; else a rect in content coordinates, clipped to
    // the view's visible area.
    virtual void invalidate(const RectInt* rect = nullptr);
    // The view's box inset by its text margins (when any is set).
    virtual RectInt getTextMarginRect();
    // 127 while disabled with autoEffect and the disabled look, else 255.
    virtual int getStateAlpha();
    // index -1: by child group (ordinary < floating < topmost); -2 appends;
    // n inserts before the n-th child (past the end appends).
    virtual void addChild(View* child, int index = -1);
    virtual void removeChild(View* child);
    virtual bool isTopLevel() { return false; }
    // "show", "hide", "switchVisible" (any case); others are logged. True.
    virtual bool doCommand(const char* command, const char* arg1 = nullptr, const char* arg2 = nullptr,
        const char* arg3 = nullptr, const char* arg4 = nullptr);
    // The message dispatcher; View asks its message hook first. Routing is
    // the window's.
    virtual bool onMessage(Message& message);
    virtual bool onMouseMove(uint32_t keyFlags, int x, int y);
    virtual bool onMouseMoveIn(uint32_t keyFlags, int x, int y);
    virtual bool onMouseMoveOut(uint32_t keyFlags, int x, int y);
    virtual bool onMouseDown(uint32_t keyFlags, int x, int y);
    virtual bool onMouseUp(uint32_t keyFlags, int x, int y);
    virtual bool onBeginDrag(const PointInt& penDown, const PointInt& current, uint32_t keyFlags);
    virtual bool onMouseWheel(int x, int y, int delta, uint32_t keyFlags);
    virtual bool onDropFiles(View* source, void* files, int x, int y, uint32_t modifiers);
    // Fires "vc"; answers whether the view has a "vc" list.
    virtual bool onClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags);
    // Fires "vdc"; true.
    virtual bool onDoubleClick(const PointInt& point, int64_t auxValue, uint32_t keyFlags);
    virtual bool onPopupMenuBefore(View* menu, int x, int y);
    virtual bool onClickBefore(uint32_t keyFlags, int x, int y);
    virtual bool onKeyChar(const tKeyNotifyParams* key);
    virtual bool onPaste();
    virtual bool onKeyUp(const tKeyNotifyParams* key);
    virtual bool onKeyDown(const tKeyNotifyParams* key);
    virtual void onDidAttachWindow(View* window) { (void)window; }
    virtual void onWillDetachWindow(View* window) { (void)window; }
    virtual void onDidAttachToParent(View* parent) { (void)parent; }
    virtual void onDidDetachFromParent(View* parent) { (void)parent; }
    virtual void onSetFocus() {}
    virtual void onKillFocus() {}
    virtual bool onDragOver(void* dragParams, View* source, const PointInt& point, uint32_t modifiers);
    virtual bool onDragDrop(View* target, View* source, void* data, const PointInt& point, uint32_t modifiers);
    // Axis 1 horizontally, 2 vertically.
    virtual bool isChildStretched(View* child, int axis);
    // Marks the context stale, re-applies the theme-dependent attributes,
    // requests measure and layout and invalidates.
    virtual void onThemeChanged();
    // The view's resource context, rebuilt when stale.
    virtual ResContext* getResContext();
    virtual bool onSaveChildNode(View* child, XmlNode* element) { (void)child; (void)element; return false; }
    virtual void onDrawText(Canvas& canvas);
    // Draws the background placed by backgroundAlign inside the background
    // margins; false without background.
    virtual bool onDrawBackground(Canvas& canvas, const RectInt& rect);
    virtual bool needsOwnLayer();
    virtual void onDidRectChanged(const RectInt& previous);
    virtual void onDidLayout() {}
    virtual void onDidScroll() {}
    virtual void onDidTextChanged() {}
    virtual void onDidCreateLayer() {}
    virtual void onDidControlStatesChanged() {}
    virtual void onWillRegisterNotify(const char* name, const tViewNotifyFunction& listener, const char* id)
    {
        (void)name;
        (void)listener;
        (void)id;
    }
    virtual void onDidVisibleChanged() {}
    virtual void onDidShownChanged(bool shown) { (void)shown; }
    // True ends a scroll-to before it changes anything.
    virtual bool onScrollTo(int x, int y) { (void)x; (void)y; return false; }
    virtual void setScrollY(int y);
    virtual void setScrollX(int x);
    virtual bool getScrollPositionOverride(PointInt& out) { (void)out; return false; }
    virtual bool mapScrollXToScrollbar(int64_t& position) { (void)position; return false; }
    virtual bool mapScrollYToScrollbar(int64_t& position) { (void)position; return false; }
    // A scroll bar moved to a 64-bit position: true when the view took it
    // (else the bar's position goes to setScrollY or setScrollX).
    virtual bool onScrollbarChanged(bool vertical, int64_t position)
    {
        (void)vertical;
        (void)position;
        return false;
    }
    // The scroll bar's page and 64-bit range, for a view whose content
    // reaches past what 32-bit bounds hold; false keeps the range taken
    // from the content bounds.
    virtual bool getScrollbarParams(bool vertical, int64_t& page, int64_t& min, int64_t& max)
    {
        (void)vertical;
        (void)page;
        (void)min;
        (void)max;
        return false;
    }
    // 1 or 2 show the scroll bar; other values let the content decide.
    virtual int getHScrollbarNeed() { return 0; }
    virtual int getVScrollbarNeed() { return 0; }
    // Where an input method shows the text being composed for this view (an
    // edit box's caret), in the view's content coordinates; false when the
    // view takes no typed text.
    virtual bool getCompositionRect(RectInt& rect) { (void)rect; return false; }
    virtual void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags);
    virtual RectInt measureContentSize(const tMeasureSpec& width);
    virtual void onLayoutChildren(const RectInt& previous, uint32_t flags);
    virtual RectInt getTextBoundsRect();
    virtual RectInt getContentBounds();
    virtual RectInt getScrollContentBounds();
    virtual void onDidLayoutParamsChanged(bool sizeChanged) { (void)sizeChanged; }
    virtual void onDidAlignChanged(int oldFlags) { (void)oldFlags; }
    virtual bool onResContextChanged() { return false; }
    // Styles every instance of the class starts from, most specific last.
    virtual std::vector<TAnsiString> getDefaultStyleNames();
    virtual void findEdgeAlignedChildren(bool wantHorizontal, bool wantVertical, bool* horizontal, bool* vertical);

    // ---- Tree.
    View* getParent() const { return m_parent; }
    View* getWindow() const { return m_window; }
    View* firstChild() const { return m_firstChild; }
    View* lastChild() const { return m_lastChild; }
    View* nextSibling() const { return m_nextSibling; }
    int childCount() const;
    View* childAt(int index) const;
    // Visits the children in order, then the vertical and horizontal scroll
    // bars; answers the view a callback stopped at, or null.
    View* enumerateViews(const std::function<tEnumerateViewResult(View*)>& callback, bool deep);
    // Hit tests in content coordinates; only shown views (visibility 1) hit.
    View* findChildAtPoint(int x, int y, bool deep);
    View* findChildInRect(const RectInt& rect);
    View* findDeepestViewAtPoint(int x, int y);
    // A path message (flag 0x2) for a descendant goes one level down; false
    // when the message is not for a descendant.
    bool dispatchToViewId(Message& message, bool& handled);
    // Re-sorts a child by its group (topmost children last).
    void bringChildToFront(View* child);
    // Sets the window of the view and its subtree (a window that is not a
    // control window passes itself down).
    void setWindow(View* window);
    void removeAllChildren();
    bool isDescendantOf(const View* ancestor) const;

    // ---- Visibility and state.
    int getVisibility() const { return m_visibility; }
    void setVisibility(int visibility);
    bool isClickable() const { return m_clickable; }
    void setClickable(bool on) { m_clickable = on; }
    bool isTransparent() const { return m_transparent; }
    tControlStatesMask getControlStates() const;
    // Replaces the whole word and applies it.
    void setControlStates(tControlStatesMask mask);
    void setEnabled(bool on);
    void setChecked(bool on);
    bool isEnabled() const;
    bool isChecked() const;

    // ---- Notifications.
    void registerNotify(const char* name, tViewNotifyFunction listener, const char* id);
    void registerNotify(const char* name, tViewNotify* listener, const char* id);
    void unregisterNotifyById(const char* name, const char* id);
    // From inside a listener of a named notification: remove it after its call.
    void unregisterNotifyInCalling();
    // True when the view has a list of that name (even an empty one).
    bool fireNotify(const char* name, int64_t value);
    void setOnClickListener(tClickListener listener, const char* id);
    void setOnDoubleClickListener(tClickListener listener, const char* id);
    void addOnStateChangedListener(tStateChangedListener listener, const char* id);
    void removeOnStateChangedListener(const char* id);
    void addOnRectChangedListener(tRectChangedListener listener, const char* id);
    void addOnMouseDownListener(tMouseListener listener, const char* id);
    void addOnMouseUpListener(tMouseListener listener, const char* id);
    void addOnMouseInListener(tMouseListener listener, const char* id);
    void addOnMouseOutListener(tMouseListener listener, const char* id);
    void addOnChildAddedListener(tViewNotifyFunction listener, const char* id);
    void setDropFilesCallback(tDropFilesCallback callback);
    void setKeyCallback(tKeyCallback callback);
    void setOnPopupMenuBeforeCallback(tPopupMenuBeforeCallback callback);
    void setBeforeDrawBackgroundCallback(tDrawCallback callback);
    void setAfterDrawBackgroundCallback(tDrawCallback callback);
    void setMessageHook(tMessageHook hook, void* userData);

    // ---- Posting (through the application to the view's window).
    int postMessage(const Message& message);
    int postScrollPageMessage(int direction);
    // Posts message 514 carrying the function: the window runs it on a later
    // turn while this view still exists in it (the window itself: while the
    // window lives), and deletes it either way. The tag names the job in the
    // log of slow messages; it may be null.
    int postRunnable(std::function<void()> runnable, const char* tag);
    // The window the view posts to: itself when it is a window.
    View* postTarget();

    // ---- Text, colours, background, drawing.
    const TWideString& getText() const;
    void setText(const TWideString& text);
    const ColorStateList& getTextColor() const { return m_textColor; }
    void setTextColor(const ColorStateList& list);
    const ColorStateList& getTextStrokeColor() const { return m_textStrokeColor; }
    int getTextStrokeWidth() const { return m_textStrokeWidth; }
    Drawable* getBackground() const;
    // Takes a reference on the new background and releases the old one.
    void setBackground(Drawable* drawable);
    // Strokes (when the text stroke width is not 0), then fills.
    void drawText(Canvas& canvas, const TWideString& text, const RectInt& rect, int flags);
    // Before-callback, onDrawBackground, after-callback; true when something drew.
    bool drawBackgroundWithHooks(Canvas& canvas, const RectInt& rect);
    bool isDark() const;
    // Darkens the view with a 0x7F000000 overlay drawn after its layer.
    void setIsDark(bool dark);
    // The overlay body: fills the view's rect in the layer's coordinates
    // when it meets the composed dirty rect.
    void drawDarkOverlay(Canvas& canvas, const RectInt& rectInLayer, const RectInt& dirty);
    void setRotation(float degrees);
    bool hasTransform() const;
    Font* getFont() const { return m_font; }
    void setStateListAnimator(AnimationStateList* list);
    // The background shape's fill, border colours, border width and sides
    // (made a shape first when it is none).
    void setBackgroundColor(uint32_t argb);
    void setBackgroundColorList(const ColorStateList& colors);
    void setBorderColor(const ColorStateList& colors);
    void setBorderWidth(int width);
    void setBorderMode(int sides);
    float getAlpha() const;

    // ---- Theme, context and resources.
    Resources* getResources();
    Theme* getMergedTheme();
    // Stores the context without notifying, then applies the last default
    // style name's style.
    void initWithResContext(ResContext* context);

    // ---- Box values.
    const tBoxSides& getMargins() const { return m_margins; }
    const tBoxSides& getPaddings() const { return m_paddings; }
    void setMargins(const tBoxSides& margins) { m_margins = margins; }
    void setPaddings(const tBoxSides& paddings) { m_paddings = paddings; }
    int getAlign() const { return m_align; }
    void setAlign(int flags);
    int getChildrenAlign() const { return m_childrenAlign; }
    int getTag() const { return m_tag; }
    const RectInt& getRect() const;
    int getMeasuredWidth() const { return m_measuredWidth; }
    int getMeasuredHeight() const { return m_measuredHeight; }
    // Mode and value of the four layout parameters.
    const tLayoutParam& getLeftParam() const;
    const tLayoutParam& getTopParam() const;
    const tLayoutParam& getWidthParam() const;
    const tLayoutParam& getHeightParam() const;
    PointInt getScrollPosition();
    // Scrolls the content (message 531 semantics, sent to the view itself).
    void scrollTo(int x, int y);

    // ---- Measuring (measure flags: bit 0 forces; onMeasure also takes 0x10
    // skip the first children pass, 0x20 skip the edge pass, 0x100 the
    // floating pass).
    void measure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags);
    // Children that match the pass (floating or not), pass the filter and
    // need it (always with mode bit 0); changed gets bit 0 for a changed
    // width, bit 1 for a changed height. Those left alone go to skipped.
    void measureChildren(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags, uint32_t mode,
        uint32_t* changed, std::vector<View*>* skipped, tChildFilter filter, void* filterData);
    // Measures a child inside this view's paddings, scroll bars and the
    // child's margins.
    void measureChild(View* child, const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags);
    // A fixed size gives its value, every other mode the space available,
    // within the minimum and maximum.
    void resolveMeasureSize(const tMeasureSpec& width, const tMeasureSpec& height, int* outWidth, int* outHeight);
    void setMeasureSize(int width, int height);
    void calculateMeasureSizeWithWrapcontentMode(int width, int height, bool widthDepends, bool heightDepends,
        bool hStacking, bool vStacking, const tMeasureSpec& widthSpec, const tMeasureSpec& heightSpec);
    // An axis with a fixed size gives its value and stops depending on content.
    void calculateWrapcontentMeasureSizes(bool& widthDepends, bool& heightDepends, bool hStacking, bool vStacking,
        const tMeasureSpec& widthSpec, int* outWidth, int* outHeight);
    bool hasFloatingChild() const;
    // Whether the layout places the child at its left (axis 1) or top
    // (axis 2) parameter, rather than from an edge, stretched or centred.
    bool placedByOffset(View* child, int axis);
    // Bit 1 asks for the width, bit 2 for the height; true when either
    // asked axis ends, going up through stretching parents, at wrapContent.
    static bool sizeDependsOnContent(const View* view, int axes);
    const tMeasureSpec& lastWidthSpec() const { return m_lastWidthSpec; }
    const tMeasureSpec& lastHeightSpec() const { return m_lastHeightSpec; }

    // ---- Layout parameters; all end in doLayoutParamsChanged.
    void setRect(const RectInt& rect);
    void setSize(int width, int height);
    void setWidth(int width);
    void setHeight(int height);
    void setPosition(int x, int y);
    void setSizeMode(int widthMode, int heightMode);
    void setWidthParam(const tLayoutParam& param);
    void setHeightParam(const tLayoutParam& param);
    void setLayoutWeight(int weight);
    int getLayoutWeight() const;
    void doLayoutParamsChanged(bool sizeChanged);

    // ---- Dirty marks and requests.
    // Own measure bit (0x1); ancestors get the descendant bit (0x2).
    void markNeedsMeasure(bool ancestors);
    // Own layout bits (0xc); ancestors get the descendant bit (0x2).
    void markNeedsLayout(bool ancestors);
    void markDescendantNeedsMeasure(bool upward);
    void markDescendantNeedsLayout(bool upward);
    void requestLayout();
    uint32_t layoutDirty() const { return m_layoutDirty; }
    uint32_t measureDirty() const { return m_measureDirty; }

    // ---- Laying out (flags bit 0 forces; onLayoutChildren's bit 1 is the
    // floating pass).
    // Places the view at rect (parent content coordinates) and settles it.
    void layout(const RectInt& rect, uint32_t flags);
    void doLayoutScrollbars();
    // Floating children keep their place in the visible area.
    void repositionFloatingChildren();

    // ---- Geometry. Content coordinates = own coordinates + scroll offset.
    // A null ancestor means the topmost view.
    static PointInt mapPointToAncestor(const View* view, const View* ancestor, int x, int y);
    static PointInt mapPointToDescendant(const View* ancestor, const View* descendant, int x, int y);
    static RectInt mapRectToAncestor(const View* view, const View* ancestor, const RectInt& rect);
    static RectInt mapRectToDescendant(const View* ancestor, const View* descendant, const RectInt& rect);
    // Maps a point in `ancestor`'s content coordinates into this view's, and back.
    PointInt mapPointFromAncestor(const View* ancestor, PointInt point) const;
    PointInt mapPointToAncestor(const View* ancestor, PointInt point) const;
    // The view's own area in window coordinates (its rect without a window).
    RectInt getRectInWindow();
    int getWindowTop();
    // Inside the paddings and shown scroll bars, in own coordinates.
    RectInt getClientRect();
    RectInt getTextClientRect();
    RectInt getScrollViewRect();
    // Translation, then scale and rotation about the pivot.
    void getTransformMatrix(Matrix& out);
    RectInt mapRectByTransform(const RectInt& rect);
    // Rect of the view in its parent as drawn: shadow and transform included.
    RectInt getDrawBoundsInParent();
    // In the view's content coordinates, clipped by every ancestor.
    RectInt getVisibleContentRectInWindow();
    RectInt getVisibleDrawBounds();
    int getEffectiveAlpha();
    // Scrolls through message 531 when the offset differs.
    void setOriginal(int x, int y);
    // now: the scroll bars are decided at once. Else one update runs on a
    // later turn through the window, once the view has been laid out;
    // requests meanwhile are dropped.
    void requestUpdateScrollbars(bool now);
    // Null (and a check-log line) for a negative index, null past the end.
    View* getChildAt(int index);
    // The view floats from now on: after its ordinary siblings, in its own
    // layer and layout pass.
    void setFloat();

    // ---- Private record and process-wide switches.
    tviewimpl* impl() const { return d; }
    // Callers probing for optional names set it around their lookups.
    static bool quietLookup();
    static void setQuietLookup(bool quiet);
    // The font size a new view starts with, in pixels.
    static int defaultFontSize();

protected:
    friend struct tviewimpl;

    uint8_t m_propertiesDeclared { 0 };
    int m_tag { 0 };
    void* m_userData { nullptr };
    int m_visibility { VISIBILITY_SHOWN };
    bool m_clickable { false };
    bool m_transparent { false };
    tBoxSides m_margins;
    tBoxSides m_paddings;
    ColorStateList m_textColor;
    int m_textStrokeWidth { 0 };
    ColorStateList m_textStrokeColor;
    int m_align { 0 };
    int m_childrenAlign { 0 };
    Font* m_font { nullptr };
    // Layout word: bits 2-3 the view needs layout, bit 1 a descendant does.
    uint32_t m_layoutDirty { 14 };
    // Measure word: bit 0 the view, bit 1 a descendant, 0x10 forced.
    uint32_t m_measureDirty { 3 };
    int m_measuredWidth { 0 };
    int m_measuredHeight { 0 };
    tMeasureSpec m_lastWidthSpec;
    tMeasureSpec m_lastHeightSpec;
    // Padding sums (left + right, top + bottom) seen by the last measure.
    int m_paddingSumH { 0 };
    int m_paddingSumV { 0 };
    View* m_firstChild { nullptr };
    View* m_nextSibling { nullptr };
    View* m_lastChild { nullptr };
    View* m_parent { nullptr };
    View* m_window { nullptr };
    tviewimpl* d { nullptr };

private:
    // Input (view_input.cpp): routing of positional messages, the sub-view
    // offer, the view's own handling of them, the click message.
    bool routeMessage(Message& message);
    bool offerToSubViews(Message& message, bool drop);
    bool handleOwnInput(Message& message);
    bool handleClickMessage(Message& message);
    // Message 11 to the view itself, then "vk"; the key-down flag follows.
    bool notifyKey(const tKeyNotifyParams* key, bool down);
    // Measure and layout steps (view_measure.cpp, view_layout.cpp).
    void measureScrollbars();
    void moveTo(const RectInt& rect, const RectInt& previous);
    // Places the children and keeps the content bounds; true when they changed.
    bool placeChildrenAndBounds(const RectInt& previous, uint32_t flags);
    void relayoutDirtyChildren(uint32_t flags);
    void settle(RectInt previous, bool rectChanged, bool sizeChanged, bool contentChanged, bool childrenPlaced,
        bool laidOutAnyway);
    bool scrollbarNeedsLayout() const;
    void applyPendingLayoutBindings();
    void layoutScrollbar(View* bar, int x, int y);
    void setFixedSize(tLayoutParam& slot, int value);
    void linkChild(View* child, View* after);
    // Takes a child out of the links; false when it is not among them.
    bool unlinkChild(View* child);
    std::vector<View*> childrenSnapshot() const;
    // The children, then the vertical and the horizontal scroll bar.
    std::vector<View*> childrenAndScrollbars() const;
    // Applies every entry of a style (its parents' first) and releases it.
    void applyStyleAndRelease(TAttrList* style, ResContext* context);
    void declareProperties(PropertyList* list);
    tparseResult loadFromNode(XmlNode* element, ResContext* context);
    // The background becomes a private copy (unless the view made it) and
    // takes the tint list and mode.
    void applyBackgroundTint(bool afterLoadOnly);
    // A new background reports to the view and follows its context.
    void adoptBackground();
};

} // namespace kelm
