#pragma once
// A top-level window: the root of one layout's view tree (a vertical stack)
// and the client of one platform window. The input side (window.cpp) turns platform events
// into messages and dispatches them (hover, capture, focus, clicks, drag
// requests, hot keys); the paint and layout side (window_paint.cpp) lays the
// tree out, keeps the repaint requests and draws. Windows are reference
// counted like every view; the application lists the live ones. UI thread
// only.

#include <cstdint>
#include <functional>
#include "kelm/view/stacklayout.h"
#include "kelm/platform/platformwindowclient.h"
#include "zarn_common/tnotifytmp.h"

namespace kelm {

class LayerTree;
class PlatformWindow;
struct twindowimpl;

// A hot-key handler: (window, key record); true when it took the key.
using tHotKeyHandler = zarn::tNotifyTmp<bool, View*, const tKeyNotifyParams*>;
using tHotKeyFunction = std::function<bool(View* view, const tKeyNotifyParams* key)>;
// Sees every message before the window does; true consumes it.
using tWindowMessageFilter = bool (*)(Message* message, void* context);

class Window : public StackLayout, public PlatformWindowClient {
public:
    // Window kinds; 0 at construction picks 4 with a parent, else 1.
    enum tKind : int {
        KIND_TOPLEVEL = 1,
        KIND_CHILD = 2,
        KIND_DIALOG = 3,
        KIND_POPUP = 4,
    };

    explicit Window(Window* parent = nullptr, int kind = 0, ResContext* context = nullptr);
    ~Window() override;

    int classId() const override { return CLASSID_WINDOW; }
    const char* className() const override { return "Window"; }
    bool isTopLevel() override { return true; }

    // ---- View operations the window overrides.
    // The platform window's attributes first, then "resizable", "maxmize"
    // and "caption", then View's.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    // "maxmize": true while maximizing, false while restoring, else the
    // platform window's state; "resizable"; "caption".
    bool getAttrValue(const char* name, tAttrValue& out) override;
    // The dispatcher: filter, messages for a view, then by id.
    bool onMessage(Message& message) override;
    // "close", "min", "restore"; others go to View.
    bool doCommand(const char* command, const char* arg1 = nullptr, const char* arg2 = nullptr,
        const char* arg3 = nullptr, const char* arg4 = nullptr) override;
    // Creates the platform window on the first show, then shows it.
    void show() override;
    // The view's theme, else the application's.
    TAttrList* getTheme() override;
    void onDidVisibleChanged() override;
    // Paint and layout side.
    void onDidXmlLoaded(tparseResult childrenResult) override;
    void onDidRectChanged(const RectInt& previous) override;
    void onDidLayout() override;
    void onDidLayoutParamsChanged(bool sizeChanged) override;
    bool onDrawBackground(Canvas& canvas, const RectInt& rect) override;

    // ---- The window's own virtual operations, defaults in brackets.
    // Asked by a view's drag-over and drop handlers [false].
    virtual bool onViewDragOver(View* view, View* source, void* dragParams, const PointInt& point, uint32_t modifiers);
    virtual bool onViewDragDrop(View* view, View* source, void* data, const PointInt& point, uint32_t modifiers);
    // After the clicked view handled its click [false].
    virtual bool onBtnClick(View* view, const char* name, const PointInt& point, int64_t auxValue, uint32_t keyFlags);
    virtual void onHoverViewChanged(View* newView, View* oldView) { (void)newView; (void)oldView; }
    virtual void onViewVisibleChanged(View* view, bool visible) { (void)view; (void)visible; }
    // Once, after the first layout of the first show.
    virtual void onCreate() {}
    virtual void onDidCreatePlatformWindow() {}
    virtual void onDidActivtedChanged();
    virtual bool canClose() { return true; }
    virtual void onNativeWindowDestroyed() {}
    // The platform window lost or gained the keyboard focus.
    virtual void onDidKillFocus() {}
    virtual void onDidSetFocus() {}
    virtual bool onContextMenu(int x, int y, uint32_t flags) { (void)x; (void)y; (void)flags; return false; }
    // "pre" operations: true consumes the event.
    virtual bool onPreMouseEvent(uint32_t id, int x, int y, uint32_t keyFlags);
    virtual bool onPreKeyMessage(uint32_t code, uint32_t flags) { (void)code; (void)flags; return false; }
    virtual bool onPreKeyDown(uint32_t code, uint32_t flags) { (void)code; (void)flags; return false; }
    virtual void onDidWindowRectChanged(int x, int y, int width, int height);
    virtual void onMaximize() {}
    virtual void onRestore() {}
    virtual void onMinimize() {}
    // The points may be changed; true stops the drag.
    virtual bool onPreBeginDrag(View* view, PointInt& current, PointInt& penDown, uint32_t keyFlags);
    // The overlay painter of the component indicator [draws nothing].
    virtual void onDrawWindowOverlay(Canvas& canvas, const RectInt& dirty);

    // ---- Capture, focus, hover, hot keys.
    // Always true.
    bool setCapture(View* view);
    void releaseCapture(View* view);
    View* getCaptureView() const;
    bool setFocusView(View* view);
    View* getFocusView() const;
    // Tells the platform window that getImeCompositionRect may have moved
    // (the focused view's caret moved, or the focus did).
    void compositionRectChanged();
    View* getHoverView();
    int getHoverViewId();
    // Replaces (and deletes) an earlier handler of the same key; always true.
    // Modifier mask: 1 ctrl, 2 shift, 4 alt.
    bool registerHotKey(uint32_t keyCode, uint32_t modifierMask, tHotKeyHandler* handler);
    bool registerHotKey(uint32_t keyCode, uint32_t modifierMask, tHotKeyFunction handler);
    void unregisterHotKey(uint32_t keyCode, uint32_t modifierMask);
    // The modifiers the key path saw held (1 ctrl, 2 shift, 4 alt).
    uint32_t getModifierMask() const;
    void setMessageFilter(tWindowMessageFilter filter, void* context);
    void getMessageFilter(tWindowMessageFilter* filter, void** context) const;

    // ---- Showing and closing.
    // Shows the window and runs a loop of its own until it ends (endModal,
    // or its platform window goes); answers the code it ended with. The
    // owner is disabled meanwhile and, with showDark, shaded; afterwards it
    // is found again by id and restored when it still lives. 0 at once when
    // this window's loop runs already.
    int showModal(bool showDark = true);
    // Closes the window on a later turn and ends its loop with the code.
    void endModal(int code);
    bool isModalRunning() const;
    int getModalResult() const;
    // Not immediate: on a later turn (always while the application's nested
    // pump runs). A false canClose keeps the window, closable again.
    void close(bool immediate = false);
    void minimizeWindow();
    void restoreWindow();
    void maximizeWindow();
    void activedWindow();
    int getKind() const;
    // Whether the window's edges resize it (the "resizable" setting).
    bool isResizable() const;
    void setResizable(bool resizable);
    PlatformWindow* getPlatformWindow() const;
    // The native window, 0 before the first show.
    PlatformHandle getPlatformHandle() const;
    PlatformHandle getOwnerHandle() const;
    // Becomes the owner's last child view, owned by its platform window.
    void attachToOwner(Window* owner);
    const TWideString& getTitle() const;
    void setTitle(const TWideString& title);
    bool isClosing() const;
    // Maximizes at once when shown, else at the first show.
    void setMaximize(bool on);
    // Where the window goes for its measured size (tests and ports).
    RectInt computeWindowRect();

    // ---- Paint and layout side (window_paint.cpp).
    // Posts the runnable once (tag "window.pending.layout") while *flag is
    // clear and the platform window exists; sets *flag when posted.
    void postPendingRequestIfNeeded(bool* flag, std::function<void()> runnable);
    // The pending layout runner of View::requestLayout.
    void requestPendingLayout();
    void layoutIfNeeded(bool force);
    void measureInScreen();
    void updatePlatformWindowRect();
    // Null: the whole window.
    void invalidateWindow(const RectInt* rect);
    // Debug aid: frames the view of that id (0: none) and hatches the
    // background.
    void setComponentIndicator(bool on, int viewId);
    LayerTree& getLayerTree();
    // Debug aid: every paint writes the window canvas as a BMP file to
    // canvasDumpPath() (the log folder under the data folder).
    static void setCanvasDumpEnabled(bool on);
    static TWideString canvasDumpPath();
    static bool dumpCanvas(Canvas& canvas);

    // ---- PlatformWindowClient.
    bool onHandlePlatformWinMessage(PlatformHandle window, uint32_t message, uint64_t wParam,
        int64_t lParam) override;
    RectInt getImeCompositionRect() override;
    bool onPlatformWinWillClose() override;
    void addRef() override;
    void onPlatformWinDestroy() override;
    void onWinKillFocus() override;
    void onWinSetFocus() override;
    bool onPlatformWinActiveChanged(bool active) override;
    void onPlatformAppActiveChanged(bool active) override;
    bool onPlatformWinMouseWheel(int x, int y, int delta, uint32_t mouseFlags) override;
    bool onWinContextMenu(int x, int y, uint32_t mouseFlags) override;
    bool onPlatformWinMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags) override;
    bool onPlatformWinKeyPress(uint32_t charCode, uint32_t flags, uint32_t repeat) override;
    bool onPlatformWinKeyUp(uint32_t virtualKey, uint32_t keyData) override;
    bool onPlatformWinKeyDown(uint32_t virtualKey, uint32_t keyData) override;
    bool onPlatformWinSetCursor(int x, int y) override;
    bool onPlatformWinPaste() override;
    void onDidPlatformWinRectChanged(int x, int y, int width, int height) override;
    void onDidPlatformWinPosChanged(int x, int y) override;
    void onPlatformWinMaximize() override;
    void onPlatformWinRestore() override;
    void onPlatformWinMinimize() override;
    void onPlatformWinPaint(const RectInt& dirty) override;
    bool onPlatformWinDropFiles(void* sourceData, PlatformDropFiles* files, int x, int y,
        uint32_t dragModifiers) override;
    bool onPlatformWinDragOver(void* sourceData, PlatformDragParams* params, int x, int y,
        uint32_t dragModifiers) override;
    bool onPlatformWinDragDrop(void* sourceData, PlatformDropData* data, int x, int y,
        uint32_t dragModifiers) override;
    Canvas* getPlatformCanvas() override;

    twindowimpl* windowImpl() const { return m; }

protected:
    twindowimpl* m { nullptr };

private:
    bool dispatchKey(uint32_t virtualKey, uint32_t keyData, bool down);
    // Minimise, maximise, restore: on a later turn, unless closing.
    void runPlatformCommand(const char* name, const char* closingLine, void (PlatformWindow::*command)());
    // Mouse and wheel messages go to the capture view, its point mapped.
    void aimAtCapture(Message& message);
    void handleMouseIn(Message& message);
    void handleViewRemoved(Message& message);
    void handleDragRequest(Message& message);
    bool handleBeginDrag(Message& message);
    void handleClick(Message& message);
    // A view of the window by id (the window itself for its own id).
    View* viewOrSelf(int id);
};

} // namespace kelm
