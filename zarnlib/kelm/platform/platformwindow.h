#pragma once
// One native window behind one framework window; made by
// PlatformPort::createWindow, bound to its client, owned by the caller.
// UI thread only.

#include "kelm/platform/platformmessage.h"
#include "kelm/core/pointint.h"
#include "kelm/core/rectint.h"

namespace kelm {

class Canvas;
class PlatformWindowClient;
class PropertyList;
class ResContext;
class View;
struct tAttrValue;

class PlatformWindow {
public:
    explicit PlatformWindow(PlatformWindowClient* client) : m_client(client) {}
    virtual ~PlatformWindow() = default;
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    PlatformWindowClient* getClient() const { return m_client; }

    // Presents the dirty part of the window canvas on the screen.
    virtual void onPaint(Canvas* canvas, const RectInt& dirty) = 0;
    // Marks a part (null: all) for repainting.
    virtual void invalidateRect(const RectInt* rect) = 0;
    // Paints pending invalid parts now.
    virtual void update() = 0;
    // A window attribute of the platform window: 0 not its attribute, 1
    // handled, 2 malformed.
    virtual int onInitAttr(View* windowView, const char* name, tAttrValue& value, ResContext* context) = 0;
    // Creates the native window; 0 on failure.
    virtual PlatformHandle onCreateWindow(View* windowView, PlatformHandle owner) = 0;
    virtual void setShadowEnabled(bool enabled) = 0;
    virtual bool isShadowEnabled() = 0;
    // The caption area in client pixels (width 0 or less: the client width).
    virtual RectInt getTitleRect() = 0;
    virtual void setTitleRect(const RectInt& rect) = 0;
    // In the owner window's coordinates when the window has an owner.
    virtual void setRect(const RectInt& rect, bool repaint) = 0;
    // The window view whose content the window shows; invalidates all.
    virtual bool setClientView(View* view) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    virtual bool destroy() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual bool isMaximized() = 0;
    virtual bool isMinimized() = 0;
    // Converts in place; false leaves the point unchanged.
    virtual bool clientToScreen(PointInt& point) = 0;
    virtual void setTitle(const char16_t* title) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
    virtual void activate() = 0;
    // Marks the window modal for `owner` (its transient owner; the window
    // manager keeps it above and may dim the owner), or, with 0, no longer
    // modal. Before creation it is kept for it. Ports without such hints
    // ignore it.
    virtual void setModalFor(PlatformHandle owner) { (void)owner; }
    // The client's getImeCompositionRect may have moved: a port with an
    // input method moves the method's pre-edit spot there. Others ignore it.
    virtual void compositionRectChanged() {}
    virtual void onInitPropertyList(PropertyList& list) = 0;

    // The native window, 0 before onCreateWindow and after destruction.
    virtual PlatformHandle getHandle() const = 0;

protected:
    // Tells the client what of the rectangle changed (position, size).
    void reportRectChange(const RectInt& old, const RectInt& now);

private:
    PlatformWindowClient* m_client { nullptr };
};

} // namespace kelm
