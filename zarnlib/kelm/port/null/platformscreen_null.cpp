/*
 * Answers display questions from the port's current monitor list and scale, so a test's change
 * shows in the next call. Queries by window first map the handle to a monitor index and then use
 * the index queries, which return a default rectangle for an index out of range.
 */
#include "kelm/port/null/platformscreen_null.h"

#include "kelm/port/null/platformport_null.h"
#include "kelm/port/null/platformwindow_null.h"

namespace kelm {

int PlatformScreen_Null::getMonitorCount() { return static_cast<int>(m_port->getMonitors().size()); }

RectInt PlatformScreen_Null::getMonitorRect(int index)
{
    if (index < 0 || index >= getMonitorCount())
        return RectInt();
    return m_port->getMonitors()[static_cast<size_t>(index)].rect;
}

RectInt PlatformScreen_Null::getMonitorWorkArea(int index)
{
    if (index < 0 || index >= getMonitorCount())
        return RectInt();
    return m_port->getMonitors()[static_cast<size_t>(index)].workArea;
}

RectInt PlatformScreen_Null::getWindowWorkArea(PlatformHandle window) { return getMonitorWorkArea(monitorOf(window)); }

RectInt PlatformScreen_Null::getWindowMonitorRect(PlatformHandle window) { return getMonitorRect(monitorOf(window)); }

int PlatformScreen_Null::getScreenWidth(PlatformHandle window) { return getMonitorRect(monitorOf(window)).width; }

int PlatformScreen_Null::getScreenHeight(PlatformHandle window) { return getMonitorRect(monitorOf(window)).height; }

RectInt PlatformScreen_Null::getPrimaryScreenRect()
{
    // Just the size is taken from the first monitor; the origin is reported as 0,0 wherever that
    // monitor was placed.
    RectInt primary = getMonitorRect(0);
    return RectInt { 0, 0, primary.width, primary.height };
}

float PlatformScreen_Null::getDpiScale(PlatformHandle) { return m_port->getDpiScale(); }

int PlatformScreen_Null::monitorOf(PlatformHandle window)
{
    const auto& monitors = m_port->getMonitors();
    if (monitors.empty())
        return -1;
    PlatformWindow_Null* platformWindow = window ? m_port->findWindow(window) : nullptr;
    if (!platformWindow)
        return 0;
    RectInt rect = platformWindow->getRect();
    // The centre decides: a window at x 1900, 200 wide, has its centre at 2000 and so belongs to a
    // monitor starting at 1920. Right and bottom edges are exclusive, so adjoining monitors do not
    // both claim a centre on their border.
    int cx = rect.x + rect.width / 2;
    int cy = rect.y + rect.height / 2;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RectInt& m = monitors[i].rect;
        if (cx >= m.x && cx < m.right() && cy >= m.y && cy < m.bottom())
            return static_cast<int>(i);
    }
    return 0;
}

} // namespace kelm
