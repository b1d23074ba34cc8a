/*
 * Plays a native window in memory: requests from the framework are recorded, and test events
 * become client calls. Queued events go through the port and come back by dispatch, which uses the
 * same inject methods as immediate ones. Invalidations gather in one dirty rectangle; paint has
 * the client draw it and then copies the result into the window's own screen bitmap. A window
 * exists for the port from onCreateWindow, which assigns the handle, until destroy or the
 * destructor gives it up.
 */
#include "kelm/port/null/platformwindow_null.h"

#include <cstring>

#include "gk/canvas.h"
#include "kelm/platform/bitmapplatformdevice.h"
#include "kelm/graphics/canvas.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/null/platformport_null.h"

namespace kelm {

namespace {
// The button a mouse message names, as its mouse flag.
uint32_t buttonFlag(uint32_t messageId)
{
    // Down, double click and up of one button share a flag: 516, 519 and 522 all give 0x10. Moves
    // and other messages add nothing.
    switch (messageId) {
    case 516: case 519: case 522: return 0x10;
    case 517: case 520: case 523: return 0x20;
    case 518: case 521: case 524: return 0x40;
    default: return 0;
    }
}
} // namespace

PlatformWindow_Null::PlatformWindow_Null(PlatformPort_Null* port, PlatformWindowClient* client)
    : PlatformWindow(client)
    , m_port(port)
{
}

// A window deleted without destroy still has its handle; removing it keeps the port's table from
// pointing at a dead object. The client is not told here.
PlatformWindow_Null::~PlatformWindow_Null()
{
    if (m_handle)
        m_port->removeWindow(m_handle);
}

void PlatformWindow_Null::onPaint(Canvas* canvas, const RectInt& dirty)
{
    // Counted and recorded before the device is looked up, so a presentation shows in the records
    // even when no pixels can be copied.
    ++m_presentCount;
    m_presented.push_back(dirty);
    BitmapPlatformDevice* device = canvas ? BitmapPlatformDevice::getPlatformDevice(canvas->getCanvas()) : nullptr;
    if (device)
        copyToScreen(device->bitmap(), dirty);
}

void PlatformWindow_Null::invalidateRect(const RectInt* rect)
{
    ++m_invalidateCount;
    RectInt all { 0, 0, m_rect.width, m_rect.height };
    // A null rect means the whole client area. Parts outside the area are cut off before they join
    // the pending rectangle.
    m_dirty = m_dirty.united(rect ? rect->intersected(all) : all);
    // One queued paint serves all invalidations made before its turn, because paint takes the
    // whole pending rectangle. Before the window has a handle, the dirty part is just remembered.
    if (m_handle && !m_dirty.isEmpty() && !m_port->hasPaintQueued(m_handle)) {
        tNullEvent event;
        event.kind = tNullEvent::Paint;
        queue(event);
    }
}

void PlatformWindow_Null::update()
{
    ++m_updateCount;
    // Paints without waiting for the queue. A paint event already queued stays there and does
    // nothing if no new dirty part has come up by its turn.
    paint();
}

int PlatformWindow_Null::onInitAttr(View*, const char*, tAttrValue&, ResContext*) { return 0; }

PlatformHandle PlatformWindow_Null::onCreateWindow(View* windowView, PlatformHandle owner)
{
    if (m_handle)
        return m_handle;
    m_clientView = windowView;
    m_owner = owner;
    m_handle = m_port->addWindow(this);
    // Taken once per native window, since a repeated call returns above; onPlatformWinDestroy is
    // where the client drops this reference.
    if (getClient())
        getClient()->addRef();
    return m_handle;
}

void PlatformWindow_Null::setRect(const RectInt& rect, bool repaint)
{
    ++m_setRectCount;
    if (!m_handle)
        return;
    RectInt old = m_rect;
    // Stored before the change is reported, so a client that asks for the rectangle during the
    // report gets the new one, and the invalidation below covers the new size.
    m_rect = rect;
    reportRectChange(old, rect);
    if (repaint)
        invalidateRect(nullptr);
}

bool PlatformWindow_Null::setClientView(View* view)
{
    m_clientView = view;
    invalidateRect(nullptr);
    return true;
}

bool PlatformWindow_Null::show()
{
    m_visible = true;
    return true;
}

bool PlatformWindow_Null::hide()
{
    if (m_handle)
        m_visible = false;
    return true;
}

bool PlatformWindow_Null::destroy()
{
    if (!m_handle)
        return false;
    m_visible = false;
    m_capture = false;
    m_port->removeWindow(m_handle);
    // Cleared before the client is told: a destructor run from that call then skips removeWindow,
    // and a nested destroy returns false.
    m_handle = 0;
    if (getClient())
        getClient()->onPlatformWinDestroy(); // may delete this window: nothing of it is used afterwards
    return true;
}

bool PlatformWindow_Null::clientToScreen(PointInt& point)
{
    if (!m_handle)
        return false;
    point.x += m_rect.x;
    point.y += m_rect.y;
    return true;
}

void PlatformWindow_Null::setTitle(const char16_t* title) { m_title = title ? title : u""; }

bool PlatformWindow_Null::injectMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags)
{
    if (!getClient())
        return false;
    // The client is asked for the cursor before it gets the move; kind 0 is shown when it
    // declines.
    if (messageId == 525 && !getClient()->onPlatformWinSetCursor(x, y))
        m_port->showCursor(0);
    mouseFlags |= buttonFlag(messageId);
    // The capture state changes before the client call, so the client's handler already sees it,
    // and no member is touched after a call that may end in the window's deletion.
    if (messageId == 516)
        m_capture = true;
    else if (messageId == 522)
        m_capture = false;
    return getClient()->onPlatformWinMouse(messageId, x, y, mouseFlags);
}

bool PlatformWindow_Null::injectWheel(int x, int y, int delta, uint32_t mouseFlags)
{
    return getClient() && getClient()->onPlatformWinMouseWheel(x, y, delta, mouseFlags);
}

bool PlatformWindow_Null::injectKeyDown(uint32_t virtualKey, uint32_t keyData)
{
    return getClient() && getClient()->onPlatformWinKeyDown(virtualKey, keyData);
}

bool PlatformWindow_Null::injectKeyUp(uint32_t virtualKey, uint32_t keyData)
{
    return getClient() && getClient()->onPlatformWinKeyUp(virtualKey, keyData);
}

bool PlatformWindow_Null::injectChar(uint32_t character, uint32_t flags, uint32_t repeat)
{
    return getClient() && getClient()->onPlatformWinKeyPress(character, flags, repeat);
}

bool PlatformWindow_Null::injectContextMenu(int x, int y, uint32_t mouseFlags)
{
    return getClient() && getClient()->onWinContextMenu(x, y, mouseFlags);
}

void PlatformWindow_Null::injectFocus(bool gained)
{
    if (!getClient())
        return;
    if (gained)
        getClient()->onWinSetFocus();
    else
        getClient()->onWinKillFocus();
}

void PlatformWindow_Null::injectCaptureLost()
{
    m_capture = false;
    if (getClient())
        getClient()->onHandlePlatformWinMessage(m_handle, 0x215, 0, 0);
}

void PlatformWindow_Null::injectClose()
{
    if (!getClient() || !getClient()->onPlatformWinWillClose())
        return;
    // Nothing may follow destroy here, because the client can delete this window in it.
    hide();
    destroy();
}

void PlatformWindow_Null::queueMouse(uint32_t messageId, int x, int y, uint32_t mouseFlags)
{
    tNullEvent event;
    event.kind = tNullEvent::Mouse;
    event.id = messageId;
    event.x = x;
    event.y = y;
    event.flags = mouseFlags;
    queue(event);
}

void PlatformWindow_Null::queueWheel(int x, int y, int delta, uint32_t mouseFlags)
{
    tNullEvent event;
    event.kind = tNullEvent::Wheel;
    event.x = x;
    event.y = y;
    event.delta = delta;
    event.flags = mouseFlags;
    queue(event);
}

void PlatformWindow_Null::queueKeyDown(uint32_t virtualKey, uint32_t keyData)
{
    tNullEvent event;
    event.kind = tNullEvent::KeyDown;
    event.id = virtualKey;
    event.flags = keyData;
    queue(event);
}

void PlatformWindow_Null::queueKeyUp(uint32_t virtualKey, uint32_t keyData)
{
    tNullEvent event;
    event.kind = tNullEvent::KeyUp;
    event.id = virtualKey;
    event.flags = keyData;
    queue(event);
}

void PlatformWindow_Null::queueChar(uint32_t character)
{
    tNullEvent event;
    event.kind = tNullEvent::Char;
    event.id = character;
    queue(event);
}

void PlatformWindow_Null::queueClose()
{
    tNullEvent event;
    event.kind = tNullEvent::Close;
    queue(event);
}

void PlatformWindow_Null::dispatch(const tNullEvent& event)
{
    switch (event.kind) {
    case tNullEvent::Mouse: injectMouse(event.id, event.x, event.y, event.flags); break;
    case tNullEvent::Wheel: injectWheel(event.x, event.y, event.delta, event.flags); break;
    case tNullEvent::KeyDown: injectKeyDown(event.id, event.flags); break;
    case tNullEvent::KeyUp: injectKeyUp(event.id, event.flags); break;
    // Characters have no wheel delta, so that field carries their repeat count; queueChar leaves
    // it at 0.
    case tNullEvent::Char: injectChar(event.id, event.flags, static_cast<uint32_t>(event.delta)); break;
    case tNullEvent::Paint: paint(); break;
    case tNullEvent::Close: injectClose(); break;
    }
}

void PlatformWindow_Null::paint()
{
    // Clipped again because the window may have shrunk since the invalidation.
    RectInt dirty = m_dirty.intersected(RectInt { 0, 0, m_rect.width, m_rect.height });
    // Emptied before the client draws, so that an invalidation made while drawing is kept for a
    // later paint instead of being wiped.
    m_dirty = RectInt();
    if (dirty.isEmpty() || !getClient())
        return;
    ++m_paintCount;
    getClient()->onPlatformWinPaint(dirty);
    if (Canvas* canvas = getClient()->getPlatformCanvas())
        onPaint(canvas, dirty);
}

void PlatformWindow_Null::queue(tNullEvent event)
{
    // The handle, not a pointer, travels with the event, so a window destroyed in the meantime is
    // simply not found.
    event.window = m_handle;
    m_port->queueEvent(event);
}

void PlatformWindow_Null::copyToScreen(const gk::Bitmap& source, const RectInt& dirty)
{
    // The screen bitmap follows the window size lazily, at the next copy after a resize.
    if (m_screen.width() != m_rect.width || m_screen.height() != m_rect.height) {
        m_screen.setInfo(m_rect.width, m_rect.height);
        m_screen.allocPixels();
    }
    // Limits the copy to pixels both bitmaps have: a dirty 800 x 600 area with a 640 x 480 source
    // copies 640 x 480.
    RectInt part = dirty.intersected(RectInt { 0, 0, source.width(), source.height() })
                       .intersected(RectInt { 0, 0, m_screen.width(), m_screen.height() });
    if (part.isEmpty() || !source.getPixels() || !m_screen.getPixels())
        return;
    source.flushPixels();
    // Copied row by row because the two bitmaps may differ in row length. A pixel takes 4 bytes,
    // so a part starting at x 10 begins 40 bytes into its row.
    for (int row = part.y; row < part.bottom(); ++row) {
        const uint8_t* from = source.getPixels() + static_cast<size_t>(row) * source.rowBytes() + part.x * 4;
        uint8_t* to = m_screen.getPixels() + static_cast<size_t>(row) * m_screen.rowBytes() + part.x * 4;
        std::memcpy(to, from, static_cast<size_t>(part.width) * 4);
    }
    m_screen.notifyPixelsChanged();
}

} // namespace kelm
