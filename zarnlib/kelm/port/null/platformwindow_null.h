#pragma once
// A window of the null port: records what the framework asks of it and lets a
// test inject the platform's events through the client, either at once
// (inject...) or queued for the loop (queue...), where moves merge and
// paints wait their turn like native events.

#include <string>
#include <vector>

#include "gk/bitmap.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/port/null/nullevent.h"

namespace kelm {

class PlatformPort_Null;

class PlatformWindow_Null : public PlatformWindow {
public:
    PlatformWindow_Null(PlatformPort_Null* port, PlatformWindowClient* client);
    ~PlatformWindow_Null() override;

    void onPaint(Canvas* canvas, const RectInt& dirty) override;
    void invalidateRect(const RectInt* rect) override;
    void update() override;
    int onInitAttr(View* windowView, const char* name, tAttrValue& value, ResContext* context) override;
    PlatformHandle onCreateWindow(View* windowView, PlatformHandle owner) override;
    void setShadowEnabled(bool enabled) override { m_shadow = enabled; }
    bool isShadowEnabled() override { return m_shadow; }
    RectInt getTitleRect() override { return m_titleRect; }
    void setTitleRect(const RectInt& rect) override { m_titleRect = rect; }
    void setRect(const RectInt& rect, bool repaint) override;
    bool setClientView(View* view) override;
    bool show() override;
    bool hide() override;
    bool destroy() override;
    void minimize() override { m_state = Minimized; }
    void maximize() override { m_state = Maximized; }
    void restore() override { m_state = Normal; }
    bool isMaximized() override { return m_state == Maximized; }
    bool isMinimized() override { return m_state == Minimized; }
    bool clientToScreen(PointInt& point) override;
    void setTitle(const char16_t* title) override;
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() override { return m_enabled; }
    void activate() override { ++m_activateCount; }
    void compositionRectChanged() override { ++m_compositionChanges; }
    void onInitPropertyList(PropertyList& list) override {}
    PlatformHandle getHandle() const override { return m_handle; }

    // What the framework asked.
    RectInt getRect() const { return m_rect; }
    int getSetRectCount() const { return m_setRectCount; }
    bool isVisible() const { return m_visible; }
    bool hasCapture() const { return m_capture; }
    View* getClientView() const { return m_clientView; }
    PlatformHandle getOwner() const { return m_owner; }
    const std::u16string& getTitle() const { return m_title; }
    int getActivateCount() const { return m_activateCount; }
    // Times the client said its composition rect may have moved.
    int getCompositionChanges() const { return m_compositionChanges; }
    // Invalidations since creation, and the part waiting for a paint.
    int getInvalidateCount() const { return m_invalidateCount; }
    RectInt getPendingDirty() const { return m_dirty; }
    int getUpdateCount() const { return m_updateCount; }
    // Paints the window ran (client asked to draw) and presentations made.
    int getPaintCount() const { return m_paintCount; }
    int getPresentCount() const { return m_presentCount; }
    const std::vector<RectInt>& getPresentedRects() const { return m_presented; }
    // The window's "screen": what presentations copied, window-sized.
    const gk::Bitmap& getScreenPixels() const { return m_screen; }

    // Events at once, as the X11 window would turn them into client calls:
    // a button's flag is added to its down and up events, the left button
    // takes and releases the capture, a move asks the client for the cursor
    // first (the arrow when it sets none).
    bool injectMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags);
    bool injectWheel(int x, int y, int delta, uint32_t mouseFlags);
    bool injectKeyDown(uint32_t virtualKey, uint32_t keyData);
    bool injectKeyUp(uint32_t virtualKey, uint32_t keyData);
    bool injectChar(uint32_t character, uint32_t flags = 0, uint32_t repeat = 0);
    bool injectContextMenu(int x, int y, uint32_t mouseFlags);
    void injectFocus(bool gained);
    // The system took the capture away (0x215 is offered to the client).
    void injectCaptureLost();
    // The user asks to close: with the client's consent hidden and destroyed.
    void injectClose();
    // The same events queued for the loop.
    void queueMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags);
    void queueWheel(int x, int y, int delta, uint32_t mouseFlags);
    void queueKeyDown(uint32_t virtualKey, uint32_t keyData);
    void queueKeyUp(uint32_t virtualKey, uint32_t keyData);
    void queueChar(uint32_t character);
    void queueClose();

    // A queued event's turn (the loop's dispatch).
    void dispatch(const tNullEvent& event);
    // The paint rule: the pending dirty part, clipped to the client area, is
    // drawn by the client and presented.
    void paint();

private:
    enum tState { Normal, Minimized, Maximized };

    void queue(tNullEvent event);
    void copyToScreen(const gk::Bitmap& source, const RectInt& dirty);

    PlatformPort_Null* m_port { nullptr };
    PlatformHandle m_handle { 0 };
    PlatformHandle m_owner { 0 };
    View* m_clientView { nullptr };
    RectInt m_rect;
    RectInt m_titleRect;
    RectInt m_dirty;
    std::u16string m_title;
    tState m_state { Normal };
    bool m_shadow { false };
    bool m_visible { false };
    bool m_enabled { true };
    bool m_capture { false };
    int m_setRectCount { 0 };
    int m_activateCount { 0 };
    int m_compositionChanges { 0 };
    int m_invalidateCount { 0 };
    int m_updateCount { 0 };
    int m_paintCount { 0 };
    int m_presentCount { 0 };
    std::vector<RectInt> m_presented;
    gk::Bitmap m_screen;
};

} // namespace kelm
