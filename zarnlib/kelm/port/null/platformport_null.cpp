/*
 * Keeps the state that the null port's loops, windows and screens share: the event queue, the
 * handle table, the monitor setup and the records a test reads back. Windows queue events here; a
 * loop peeks, takes and dispatches them, finding the target by handle. The lock covers the queue
 * and the wake flag, while the other plain fields rely on staying on the UI thread.
 */
#include "kelm/port/null/platformport_null.h"

#include <algorithm>
#include <chrono>

#include "kelm/port/null/bitmapplatformdevice_null.h"
#include "kelm/port/null/platformapplication_null.h"
#include "kelm/port/null/platformscreen_null.h"
#include "kelm/port/null/platformwindow_null.h"
#include "zarn_common/twidestrings.h"

namespace kelm {

PlatformPort_Null* PlatformPort_Null::instance()
{
    static PlatformPort_Null* s_port = new PlatformPort_Null(); // lives to the end of the process
    return s_port;
}

PlatformPort_Null::PlatformPort_Null() { reset(); }

TWideString PlatformPort_Null::getClipboardText() { return m_clipboard; }

bool PlatformPort_Null::setClipboardText(const TWideString& text)
{
    // Empty text keeps the previous content and still counts as success.
    if (!text.isEmpty())
        m_clipboard = text;
    return true;
}

PlatformWindow* PlatformPort_Null::createWindow(PlatformWindowClient* client)
{
    return new PlatformWindow_Null(this, client);
}

PlatformApplication* PlatformPort_Null::createApplication(PlatformApplicationClient* client)
{
    return new PlatformApplication_Null(this, client);
}

PlatformScreen* PlatformPort_Null::createScreen() { return new PlatformScreen_Null(this); }

bool PlatformPort_Null::beginDragFiles(TWideStrings& files, void*)
{
    m_draggedFiles.clear();
    for (int i = 0; i < files.count(); ++i)
        m_draggedFiles.push_back(files[i]);
    ++m_dragCount;
    return true;
}

BitmapPlatformDevice* PlatformPort_Null::createBitmapDevice(int width, int height, bool isOpaque)
{
    return BitmapPlatformDevice_Null::create(width, height, isOpaque);
}

void PlatformPort_Null::startTimer(int) { m_timerStarted = true; }

void PlatformPort_Null::stopTimer() { m_timerStarted = false; }

void PlatformPort_Null::wakeUp()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The flag outlives the notification: a wake sent while no loop is waiting makes the next
    // waitForEvents return at once.
    m_woken = true;
    m_wake.notify_all();
}

void PlatformPort_Null::reset()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
        m_woken = false;
    }
    m_scale = 1.0f;
    m_monitors = { tMonitor { RectInt { 0, 0, 1920, 1080 }, RectInt { 0, 0, 1920, 1040 } } };
    m_clipboard = TWideString();
    m_cursorKind = 0;
    std::fill(std::begin(m_cursorLoads), std::end(m_cursorLoads), 0);
    m_draggedFiles.clear();
    m_dragCount = 0;
}

void PlatformPort_Null::setDpiScale(float scale) { m_scale = scale; }

void PlatformPort_Null::setMonitors(const std::vector<tMonitor>& monitors) { m_monitors = monitors; }

bool PlatformPort_Null::pumpOne()
{
    if (!m_loops.empty())
        return m_loops.back()->pumpOneMessage(nullptr);
    // The temporary loop registers itself in m_loops and leaves on destruction, so a nested
    // pumpOne during its dispatch reuses it.
    PlatformApplication_Null loop(this, nullptr);
    return loop.pumpOneMessage(nullptr);
}

int PlatformPort_Null::pumpUntilIdle(int maxMessages)
{
    int count = 0;
    // The limit is tested first, so reaching it leaves the next message queued. It also ends the
    // pumping when a window invalidates itself again on every paint.
    while (count < maxMessages && pumpOne())
        ++count;
    return count;
}

PlatformWindow_Null* PlatformPort_Null::findWindow(PlatformHandle handle) const
{
    auto it = m_windows.find(handle);
    return it == m_windows.end() ? nullptr : it->second;
}

int PlatformPort_Null::getCursorLoadCount(int kind) const
{
    return kind >= 0 && kind < kCursorKindCount ? m_cursorLoads[kind] : 0;
}

PlatformHandle PlatformPort_Null::addWindow(PlatformWindow_Null* window)
{
    // Numbering starts at 1 and counts up without reusing handles, so 0 can mean no window and a
    // stale handle finds nothing.
    PlatformHandle handle = m_nextHandle++;
    m_windows[handle] = window;
    return handle;
}

void PlatformPort_Null::removeWindow(PlatformHandle handle)
{
    m_windows.erase(handle);
    std::lock_guard<std::mutex> guard(m_lock);
    // Events still queued for the window go with it, so the loop does not take them after the
    // handle is gone.
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                  [handle](const tNullEvent& event) { return event.window == handle; }),
                   m_events.end());
}

void PlatformPort_Null::queueEvent(const tNullEvent& event)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
    m_wake.notify_all();
}

bool PlatformPort_Null::peekEvent(tNullEvent& event)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_events.empty())
        return false;
    event = m_events.front();
    return true;
}

bool PlatformPort_Null::takeEvent(tNullEvent& event)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_events.empty())
        return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}

bool PlatformPort_Null::hasPaintQueued(PlatformHandle window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(m_events.begin(), m_events.end(), [window](const tNullEvent& event) {
        return event.kind == tNullEvent::Paint && event.window == window;
    });
}

void PlatformPort_Null::waitForEvents(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Checked before sleeping and after each wakeup, so an earlier wakeUp or queued event is not
    // missed and a spurious wakeup does not end the wait. A negative timeout waits without limit.
    auto ready = [this] { return m_woken || !m_events.empty(); };
    if (timeoutMs < 0)
        m_wake.wait(guard, ready);
    else
        m_wake.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
    // Consumes the wake, also after a timeout; queued events stay and end the next wait by
    // themselves.
    m_woken = false;
}

bool PlatformPort_Null::showCursor(int kind)
{
    if (kind < 0 || kind >= kCursorKindCount)
        kind = 0;
    // A kind counts as loaded once: showing kind 3 twice leaves its load count at 1 until reset.
    if (m_cursorLoads[kind] == 0)
        m_cursorLoads[kind] = 1;
    m_cursorKind = kind;
    return true;
}

void PlatformPort_Null::addLoop(PlatformApplication_Null* loop) { m_loops.push_back(loop); }

void PlatformPort_Null::removeLoop(PlatformApplication_Null* loop)
{
    m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), loop), m_loops.end());
}

} // namespace kelm
