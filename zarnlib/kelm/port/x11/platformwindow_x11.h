#pragma once
// A frameless X window behind one framework window: created with the kind's
// type and stacking (top-level, child, dialog, popup, utility), on a 32-bit
// ARGB visual when the window is transparent, with rounded corners through
// the Shape extension; mapped, exposed and destroyed as the framework asks;
// its X mouse, wheel and key events turned into client calls, and the window
// canvas presented from the canvas's device.
//
// The window draws its own caption and edges: a left press in the title
// rectangle (away from clickable views) moves the window and one in the
// 5-pixel band inside the edges resizes it, through the window manager's
// _NET_WM_MOVERESIZE when one answers it, else with the port's own pointer
// grab (plain Xvfb has no window manager).
//
// Drawing waits for Expose: invalidating asks the server for an exposure of
// the part (XClearArea on a window without background), so paints take their
// turn in the loop, and exposures already queued are merged into one paint.

#include <memory>
#include <set>
#include <string>

#include "kelm/platform/platformwindow.h"

typedef union _XEvent XEvent;

namespace kelm {

class PlatformPort_X11;
class tWinShadow;

class PlatformWindow_X11 : public PlatformWindow {
public:
    PlatformWindow_X11(PlatformPort_X11* port, PlatformWindowClient* client);
    // Destroys a native window still there, without telling the client.
    ~PlatformWindow_X11() override;

    void onPaint(Canvas* canvas, const RectInt& dirty) override;
    void invalidateRect(const RectInt* rect) override;
    void update() override;
    // "titleRect", "corner", "shadow_padding" and "shadow".
    int onInitAttr(View* windowView, const char* name, tAttrValue& value, ResContext* context) override;
    PlatformHandle onCreateWindow(View* windowView, PlatformHandle owner) override;
    void setShadowEnabled(bool enabled) override;
    bool isShadowEnabled() override;
    RectInt getTitleRect() override { return m_titleRect; }
    void setTitleRect(const RectInt& rect) override { m_titleRect = rect; }
    // Before creation the rectangle is kept for it.
    void setRect(const RectInt& rect, bool repaint) override;
    bool setClientView(View* view) override;
    bool show() override;
    bool hide() override;
    bool destroy() override;
    // These ask the window manager (or, without one, do what can be done
    // alone: maximise to the work area); the state and the client's
    // callbacks follow what really happened.
    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() override { return m_maximized; }
    bool isMinimized() override { return m_minimized; }
    bool clientToScreen(PointInt& point) override;
    void setTitle(const char16_t* title) override;
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() override { return m_enabled; }
    void activate() override;
    // WM_TRANSIENT_FOR the owner and _NET_WM_STATE_MODAL.
    void setModalFor(PlatformHandle owner) override;
    // Moves the input method's pre-edit spot to the client's composition point.
    void compositionRectChanged() override;
    bool isModal() const { return m_modalOwner != 0; }
    void onInitPropertyList(PropertyList& list) override;
    PlatformHandle getHandle() const override { return m_window; }

    // An event of this window, from the loop.
    void handleEvent(XEvent& event);
    // The application gained or lost the keyboard focus (port-wide).
    void notifyAppActive(bool active);

    // Read back by tests and the shadow.
    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable) { m_resizable = resizable; }
    int getKind() const { return m_kind; }
    bool isArgb() const { return m_argb; }
    PointInt getCorner() const { return PointInt { m_cornerWidth, m_cornerHeight }; }
    void setCorner(int width, int height);
    RectInt getRect() const { return m_rect; }
    PlatformHandle getOwnerHandle() const { return m_owner; }
    // The pre-edit spot last given to the input method: the bottom left
    // corner of the client's composition rect, in window coordinates; and how
    // many times a new one was given. The spot is followed with or without an
    // input context that takes one; only such a context is passed it.
    PointInt getImeSpot() const { return m_imeSpotGiven; }
    int getImeSpotChanges() const { return m_imeSpotChanges; }
    // A menu window: it grabs the input while shown (platformport_x11_popups.cpp).
    bool grabsInput() const { return m_grabsInput; }
    tWinShadow* getShadow() const { return m_shadow.get(); }
    // The hit code of a client point (windowhittest.h).
    int hitTest(int x, int y);

private:
    // platformwindow_x11_input.cpp
    void onButton(XEvent& event, bool press);
    void onMotion(XEvent& event);
    void onKey(XEvent& event, bool press);
    void onFocus(XEvent& event);
    void onClientMessage(XEvent& event);
    bool beginMoveResize(int code, int rootX, int rootY, unsigned int button, unsigned long time);
    void trackMoveResize(int rootX, int rootY);
    void endMoveResize();
    void sendCharacters(XEvent& event, bool repeat);
    void updateImeSpot();

    // platformwindow_x11_attrs.cpp
    void applyShadowAttr(tAttrValue& value, ResContext* context);

    // platformwindow_x11.cpp
    void onConfigure(XEvent& event);
    void onProperty(XEvent& event);
    void onMapChange(bool mapped);
    void paint();
    // windowGone: another client destroyed it already.
    void releaseNative(bool windowGone = false);
    void applyShape();
    void setWindowType();
    void createInputContext();
    // The owner window's top-left on the root, (0, 0) without an owner.
    PointInt ownerOrigin();
    // A popup's rectangle (in the owner's coordinates) kept on its monitor.
    RectInt placedRect(const RectInt& rect);
    // The window's top-left on the root.
    PointInt rootOrigin();
    // second may be null.
    void sendWmState(int action, const char* first, const char* second);
    // The modal hints of m_modalOwner on the native window.
    void applyModalHints();
    void readWmState();

    PlatformPort_X11* m_port { nullptr };
    unsigned long m_window { 0 };
    unsigned long m_colormap { 0 };
    void* m_gc { nullptr };
    void* m_inputContext { nullptr };
    PlatformHandle m_owner { 0 };
    View* m_clientView { nullptr };
    RectInt m_rect;
    RectInt m_titleRect;
    RectInt m_invalid;
    RectInt m_restoreRect; // before a maximise done without a window manager
    std::u16string m_title;
    std::unique_ptr<tWinShadow> m_shadow;
    int m_kind { 1 };
    int m_cornerWidth { 0 };
    int m_cornerHeight { 0 };
    bool m_resizable { true };
    bool m_grabsInput { false };
    bool m_argb { false };
    bool m_enabled { true };
    bool m_mapped { false };
    bool m_exposeAsked { false };
    bool m_inFrame { false }; // the pointer is over the sizing band
    bool m_imeSpot { false }; // the input context takes a pre-edit spot
    PointInt m_imeSpotGiven;
    int m_imeSpotChanges { 0 };
    bool m_minimized { false };
    bool m_maximized { false };
    bool m_maximizedAlone { false };
    PlatformHandle m_modalOwner { 0 };
    // The port's own move or resize: the hit code, where the pointer and the
    // window were when it began.
    int m_dragCode { 0 };
    PointInt m_dragPointer;
    RectInt m_dragRect;
    // Keys held down, so that the server's detectable auto-repeat (presses
    // without releases) reads as repeats.
    std::set<unsigned int> m_keysDown;
};

} // namespace kelm
