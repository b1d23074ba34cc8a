/*
 * Connects the shared event loop to the port, which holds the queue, the windows, the timer flag
 * and the cursor. An event is peeked for its window and code, taken into the queue record as raw
 * bytes, and dispatched from those bytes to its window. The loop stays registered with the port
 * for its whole lifetime, so the port can pump it.
 */
#include "kelm/port/null/platformapplication_null.h"

#include <cstring>

#include "kelm/port/null/platformport_null.h"
#include "kelm/port/null/platformwindow_null.h"

namespace kelm {

static_assert(sizeof(tNullEvent) <= sizeof(PlatformQueueMsg::native), "a null event fits the queue record");

PlatformApplication_Null::PlatformApplication_Null(PlatformPort_Null* port, PlatformApplicationClient* client)
    : PlatformEventLoop(client)
    , m_port(port)
{
    m_port->addLoop(this);
}

PlatformApplication_Null::~PlatformApplication_Null() { m_port->removeLoop(this); }

bool PlatformApplication_Null::peekNativeEvent(PlatformHandle& window, uint32_t& code)
{
    tNullEvent event;
    if (!m_port->peekEvent(event))
        return false;
    window = event.window;
    code = event.loopCode();
    return true;
}

void PlatformApplication_Null::takeNativeEvent(PlatformQueueMsg& message)
{
    tNullEvent event;
    if (!m_port->takeEvent(event))
        return;
    message.window = event.window;
    message.message = PlatformMessage { event.loopCode(), 0, 0 };
    std::memcpy(message.native, &event, sizeof(event));
}

void PlatformApplication_Null::dispatchNativeEvent(PlatformQueueMsg& message)
{
    tNullEvent event;
    std::memcpy(&event, message.native, sizeof(event));
    // The window may have been destroyed since the event was taken, so the handle is looked up now
    // and an event without a window is dropped.
    if (PlatformWindow_Null* window = m_port->findWindow(event.window))
        window->dispatch(event);
}

PlatformWindow* PlatformApplication_Null::findWindow(PlatformHandle window) { return m_port->findWindow(window); }

void PlatformApplication_Null::waitForEvents(int timeoutMs) { m_port->waitForEvents(timeoutMs); }

bool PlatformApplication_Null::isMainTimerStarted() { return m_port->isTimerStarted(); }

bool PlatformApplication_Null::showCursor(int cursorKind) { return m_port->showCursor(cursorKind); }

} // namespace kelm
