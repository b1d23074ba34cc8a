/*
 * Feeds X events to the shared loop. A peek reads the window and loop code of the first event and
 * leaves it queued; a take removes that event and packs it whole into the message's native bytes;
 * a dispatch unpacks those bytes and hands them to the port. The other overrides forward to the
 * port, which holds the display connection.
 */
#include "kelm/port/x11/platformapplication_x11.h"

#include <X11/Xlib.h>

#include <cstring>

#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"

namespace kelm {

static_assert(sizeof(XEvent) <= sizeof(PlatformQueueMsg::native), "an XEvent fits the queue record");

namespace {
uint32_t loopCode(const XEvent& event)
{
    switch (event.type) {
    case MotionNotify: return kMouseMoveCode;
    case Expose: return kPaintCode;
    default: return kNativeEventCode;
    }
}
} // namespace

PlatformApplication_X11::PlatformApplication_X11(PlatformPort_X11* port, PlatformApplicationClient* client)
    : PlatformEventLoop(client)
    , m_port(port)
{
}

bool PlatformApplication_X11::peekNativeEvent(PlatformHandle& window, uint32_t& code)
{
    // XPeekEvent blocks while the queue is empty, so this check has to come first.
    if (!m_port->hasEvent())
        return false;
    XEvent event;
    XPeekEvent(m_port->display(), &event);
    window = event.xany.window;
    code = loopCode(event);
    return true;
}

void PlatformApplication_X11::takeNativeEvent(PlatformQueueMsg& message)
{
    XEvent event;
    XNextEvent(m_port->display(), &event);
    message.window = event.xany.window;
    // Peek and take share loopCode, so an event keeps the code it was peeked with. A key press,
    // for example, becomes kNativeEventCode, and its details travel in the native copy.
    message.message = PlatformMessage { loopCode(event), 0, 0 };
    std::memcpy(message.native, &event, sizeof(event));
}

void PlatformApplication_X11::dispatchNativeEvent(PlatformQueueMsg& message)
{
    XEvent event;
    std::memcpy(&event, message.native, sizeof(event));
    m_port->dispatchEvent(event);
}

PlatformWindow* PlatformApplication_X11::findWindow(PlatformHandle window) { return m_port->findWindow(window); }

void PlatformApplication_X11::waitForEvents(int timeoutMs) { m_port->waitForEvents(timeoutMs); }

bool PlatformApplication_X11::isMainTimerStarted() { return m_port->isTimerStarted(); }

bool PlatformApplication_X11::showCursor(int cursorKind) { return m_port->showCursor(cursorKind); }

} // namespace kelm
