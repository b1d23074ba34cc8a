/*
 * Answers questions about monitors, work areas and scale by asking the X server anew on each call,
 * with no result kept between calls. The monitor queries start from monitors(), whose list is
 * indexed directly or searched by monitorOf() for the monitor nearest a window's centre. Work
 * areas then cut that monitor's rectangle with the desktop's usable area. Without a display there
 * are no monitors, and the scale is 1 unless the environment sets one.
 */
#include "kelm/port/x11/platformscreen_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kelm/port/x11/platformport_x11.h"

namespace kelm {

namespace {

// The number after "Xft.dpi:" in a resource text; 0 when there is none.
double xftDpi(const char* resources)
{
    // A last line without a newline ends the loop through the null pointer, and null resources
    // skip it altogether. The name must stand at the very start of a line; atof passes over blanks
    // after the colon.
    for (const char* line = resources; line && *line;) {
        const char* end = std::strchr(line, '\n');
        std::string text(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        if (text.compare(0, 8, "Xft.dpi:") == 0)
            return std::atof(text.c_str() + 8);
        line = end ? end + 1 : nullptr;
    }
    return 0;
}

long squaredDistance(const RectInt& rect, int x, int y)
{
    // Each axis gives 0 inside the rectangle, else the steps to its nearest inside column or row.
    // right() itself counts as outside, hence the + 1: with rect.x at 0 and right() at 1920, x =
    // 1920 gives 1 and x = -5 gives 5.
    long dx = x < rect.x ? rect.x - x : (x >= rect.right() ? x - rect.right() + 1 : 0);
    long dy = y < rect.y ? rect.y - y : (y >= rect.bottom() ? y - rect.bottom() + 1 : 0);
    return dx * dx + dy * dy;
}

} // namespace

std::vector<PlatformScreen_X11::tMonitor> PlatformScreen_X11::monitors()
{
    std::vector<tMonitor> list;
    Display* display = m_port->display();
    if (!display)
        return list;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; info && i < count; ++i)
        list.push_back({ RectInt { info[i].x, info[i].y, info[i].width, info[i].height }, info[i].primary != 0 });
    if (info)
        XRRFreeMonitors(info);
    // A server that reports no monitors still yields one entry, the whole default screen marked
    // primary, so the list is empty only without a display.
    if (list.empty()) {
        int screen = DefaultScreen(display);
        list.push_back({ RectInt { 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen) }, true });
    }
    return list;
}

int PlatformScreen_X11::primaryIndex(const std::vector<tMonitor>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].primary)
            return static_cast<int>(i);
    return list.empty() ? -1 : 0;
}

int PlatformScreen_X11::monitorOf(PlatformHandle window, const std::vector<tMonitor>& list)
{
    Display* display = m_port->display();
    XWindowAttributes attributes;
    if (!window || !display || !XGetWindowAttributes(display, window, &attributes))
        return primaryIndex(list);
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes hold a position relative to the parent, which may be a window manager's
    // frame, so the corner is translated to the root first.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    int cx = x + attributes.width / 2;
    int cy = y + attributes.height / 2;
    int best = primaryIndex(list);
    long bestDistance = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        long distance = squaredDistance(list[i].rect, cx, cy);
        // Only a strictly smaller distance wins, so of mirrored monitors the first in the list is
        // taken.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

RectInt PlatformScreen_X11::workAreaOf(const RectInt& monitor)
{
    Display* display = m_port->display();
    if (!display)
        return monitor;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    RectInt area = monitor;
    if (XGetWindowProperty(display, DefaultRootWindow(display), m_port->atom("_NET_WORKAREA"), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
        // Xlib delivers format 32 items as an array of long, even where long has 64 bits. The four
        // values read are the first desktop's.
        const long* values = reinterpret_cast<const long*>(data);
        RectInt desktop { static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                          static_cast<int>(values[3]) };
        // The property covers the whole desktop, not one monitor. A monitor at (1920, 0) of 1280 x
        // 1024 and an area at (0, 30) of 3200 x 1050 give (1920, 30) of 1280 x 994.
        RectInt common = monitor.intersected(desktop);
        if (!common.isEmpty())
            area = common;
    }
    if (data)
        XFree(data);
    return area;
}

int PlatformScreen_X11::getMonitorCount() { return static_cast<int>(monitors().size()); }

RectInt PlatformScreen_X11::getMonitorRect(int index)
{
    std::vector<tMonitor> list = monitors();
    if (index < 0 || index >= static_cast<int>(list.size()))
        return RectInt();
    return list[static_cast<size_t>(index)].rect;
}

RectInt PlatformScreen_X11::getMonitorWorkArea(int index)
{
    RectInt rect = getMonitorRect(index);
    return rect.isEmpty() ? rect : workAreaOf(rect);
}

RectInt PlatformScreen_X11::getWindowWorkArea(PlatformHandle window)
{
    RectInt rect = getWindowMonitorRect(window);
    return rect.isEmpty() ? rect : workAreaOf(rect);
}

RectInt PlatformScreen_X11::getWindowMonitorRect(PlatformHandle window)
{
    std::vector<tMonitor> list = monitors();
    int index = monitorOf(window, list);
    return index < 0 ? RectInt() : list[static_cast<size_t>(index)].rect;
}

int PlatformScreen_X11::getScreenWidth(PlatformHandle window) { return getWindowMonitorRect(window).width; }

int PlatformScreen_X11::getScreenHeight(PlatformHandle window) { return getWindowMonitorRect(window).height; }

RectInt PlatformScreen_X11::getPrimaryScreenRect()
{
    RectInt primary = getWindowMonitorRect(0);
    return RectInt { 0, 0, primary.width, primary.height };
}

float PlatformScreen_X11::getDpiScale(PlatformHandle)
{
    // Text that atof can't read counts as 0 and, like a negative number, falls through to the
    // server's value.
    if (const char* forced = std::getenv("KELM_DPI_SCALE")) {
        double scale = std::atof(forced);
        if (scale > 0)
            return static_cast<float>(scale);
    }
    Display* display = m_port->display();
    if (!display)
        return 1.0f;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    double dpi = 0;
    // Xlib adds a zero byte after the property's data, which is what lets xftDpi() read it as a C
    // string.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 0x100000, False,
                           XA_STRING, &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        dpi = xftDpi(reinterpret_cast<const char*>(data));
    if (data)
        XFree(data);
    // An Xft.dpi of 144 gives 1.5; a missing or zero entry gives 1.
    return dpi > 0 ? static_cast<float>(dpi / 96.0) : 1.0f;
}

} // namespace kelm
