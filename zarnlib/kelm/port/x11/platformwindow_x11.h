#pragma once
// A frameless top-level X window behind one framework window: created,
// mapped, exposed and destroyed as the framework asks, its X mouse, wheel and
// key events turned into client calls, and the window canvas presented from
// the canvas's device. Drawing waits for Expose: invalidating asks the server
// for exposures of the part (XClearArea on a window without background), so
// paints take their turn in the loop.

#include <string>

#include "kelm/platform/platformwindow.h"

typedef union _XEvent XEvent;

namespace kelm {

class PlatformPort_X11;

class PlatformWindow_X11 : public PlatformWindow {
public:
    PlatformWindow_X11(PlatformPort_X11* port, PlatformWindowClient* client);
    // Destroys a native window still there, without telling the client.
    ~PlatformWindow_X11() override;

    void onPaint(Canvas* canvas, const RectInt& dirty) override;
    void invalidateRect(const RectInt* rect) override;
    void update() override;
    int onInitAttr(View* windowView, const char* name, tAttrValue& value, ResContext* context) override;
    PlatformHandle onCreateWindow(View* windowView, PlatformHandle owner) override;
    void setShadowEnabled(bool enabled) override { m_shadow = enabled; }
    bool isShadowEnabled() override { return m_shadow; }
    RectInt getTitleRect() override { return m_titleRect; }
    void setTitleRect(const RectInt& rect) override { m_titleRect = rect; }
    // Before creation the rectangle is kept for it.
    void setRect(const RectInt& rect, bool repaint) override;
    bool setClientView(View* view) override;
    bool show() override;
    bool hide() override;
    bool destroy() override;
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
    void onInitPropertyList(PropertyList& list) override {}
    PlatformHandle getHandle() const override { return m_window; }

    // An event of this window, from the loop.
    void handleEvent(XEvent& event);

private:
    void onButton(XEvent& event, bool press);
    void onMotion(XEvent& event);
    void onKey(XEvent& event, bool press);
    void onConfigure(XEvent& event);
    void onClientMessage(XEvent& event);
    void paint();
    void releaseNative();
    // The owner window's top-left on the root, (0, 0) without an owner.
    PointInt ownerOrigin();
    void setWmState(bool add, const char* first, const char* second);

    PlatformPort_X11* m_port { nullptr };
    unsigned long m_window { 0 };
    void* m_gc { nullptr };
    void* m_inputContext { nullptr };
    PlatformHandle m_owner { 0 };
    View* m_clientView { nullptr };
    RectInt m_rect;
    RectInt m_titleRect;
    RectInt m_invalid;
    std::u16string m_title;
    bool m_shadow { false };
    bool m_enabled { true };
    bool m_minimized { false };
    bool m_maximized { false };
    bool m_nextPressRepeats { false };
};

} // namespace kelm
