// Menus on X11. A menu is an override-redirect window, and such windows get
// no focus from a window manager: while one is open the port grabs the
// pointer (events over the process's own windows still reach them) and the
// keyboard (keys reach the newest menu), and turns what would have taken the
// focus away into the menus' loss of focus: a press outside every open menu
// (swallowed with its release, so it clicks nothing), Escape, or the owner
// window losing the focus. The grab goes with the last menu.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

#include "kelm/platform/platformscreen.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.plfwwin.";
const unsigned int kPopupPointerMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask
                                     | LeaveWindowMask;

} // namespace

void PlatformPort_X11::popupShown(PlatformWindow_X11* window)
{
    m_popups.erase(std::remove(m_popups.begin(), m_popups.end(), window), m_popups.end());
    m_popups.push_back(window);
    grabForPopup(window);
}

void PlatformPort_X11::popupHidden(PlatformWindow_X11* window)
{
    auto found = std::find(m_popups.begin(), m_popups.end(), window);
    if (found == m_popups.end())
        return;
    m_popups.erase(found);
    if (!m_display)
        return;
    if (m_popups.empty()) {
        MLOG(20, kTag, "popup grab released.");
        XUngrabPointer(m_display, CurrentTime);
        XUngrabKeyboard(m_display, CurrentTime);
        XFlush(m_display);
        return;
    }
    grabForPopup(m_popups.back());
}

void PlatformPort_X11::grabForPopup(PlatformWindow_X11* window)
{
    if (!m_display || !window->getHandle())
        return;
    const ::Window target = static_cast<::Window>(window->getHandle());
    const int pointer = XGrabPointer(m_display, target, True, kPopupPointerMask, GrabModeAsync, GrabModeAsync, None,
                                     None, CurrentTime);
    const int keyboard = XGrabKeyboard(m_display, target, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (pointer != GrabSuccess || keyboard != GrabSuccess)
        MLOG(MLOG_WARNING, kTag, "popup grab:pointer:%d,keyboard:%d (0 is success)", pointer, keyboard);
    XFlush(m_display);
}

bool PlatformPort_X11::isPopupOpen(const PlatformWindow_X11* window) const
{
    return std::find(m_popups.begin(), m_popups.end(), window) != m_popups.end();
}

void PlatformPort_X11::dismissPopups(const char* reason)
{
    MLOG(20, kTag, "dismissPopups:%s,count:%d", reason, static_cast<int>(m_popups.size()));
    // Newest first: a sub-menu closes before the menu that opened it, which
    // then no longer keeps itself open for it.
    const std::vector<PlatformWindow_X11*> open = m_popups;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (!isPopupOpen(*it))
            continue;
        if (PlatformWindowClient* client = (*it)->getClient())
            client->onWinKillFocus();
    }
    // A client that stays open regardless keeps no grab on the desktop.
    if (!m_popups.empty()) {
        MLOG(MLOG_WARNING, kTag, "dismissPopups:%d popup(s) stayed open,grab released.",
             static_cast<int>(m_popups.size()));
        m_popups.clear();
        XUngrabPointer(m_display, CurrentTime);
        XUngrabKeyboard(m_display, CurrentTime);
        XFlush(m_display);
    }
}

bool PlatformPort_X11::popupContainsRootPoint(int x, int y)
{
    for (PlatformWindow_X11* popup : m_popups) {
        PointInt origin;
        if (!popup->clientToScreen(origin))
            continue;
        const RectInt rect = popup->getRect();
        if (x >= origin.x && y >= origin.y && x < origin.x + rect.width && y < origin.y + rect.height)
            return true;
    }
    return false;
}

bool PlatformPort_X11::filterPopupEvent(XEvent& event)
{
    switch (event.type) {
    case ButtonRelease:
        if (m_swallowRelease && event.xbutton.button == m_swallowRelease) {
            m_swallowRelease = 0;
            return true;
        }
        return false;
    case ButtonPress:
        if (m_popups.empty() || popupContainsRootPoint(event.xbutton.x_root, event.xbutton.y_root))
            return false;
        m_swallowRelease = event.xbutton.button;
        dismissPopups("press outside");
        return true;
    case KeyPress:
        if (m_popups.empty() || XLookupKeysym(&event.xkey, 0) != XK_Escape)
            return false;
        dismissPopups("escape");
        return true;
    case FocusOut: {
        if (m_popups.empty() || event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
            event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
            return false;
        const unsigned long window = event.xfocus.window;
        const bool owner = std::any_of(m_popups.begin(), m_popups.end(), [window](PlatformWindow_X11* popup) {
            return popup->getOwnerHandle() == window;
        });
        if (owner)
            dismissPopups("owner lost the focus");
        return false;
    }
    default: return false;
    }
}

// The popup's rectangle on the root moved into the monitor that holds its
// top-left corner (else the first monitor), so that a menu opened near an
// edge opens wholly on the screen.
RectInt PlatformPort_X11::placeOnMonitor(const RectInt& rootRect)
{
    PlatformScreen* platform = screen();
    if (!platform)
        return rootRect;
    RectInt monitor;
    const int count = platform->getMonitorCount();
    for (int i = 0; i < count; ++i) {
        const RectInt candidate = platform->getMonitorRect(i);
        if (candidate.contains(rootRect.x, rootRect.y)) {
            monitor = candidate;
            break;
        }
        if (i == 0)
            monitor = candidate;
    }
    if (monitor.isEmpty())
        return rootRect;
    RectInt placed = rootRect;
    if (placed.x + placed.width > monitor.x + monitor.width)
        placed.x = monitor.x + monitor.width - placed.width;
    if (placed.y + placed.height > monitor.y + monitor.height)
        placed.y = monitor.y + monitor.height - placed.height;
    placed.x = std::max(placed.x, monitor.x);
    placed.y = std::max(placed.y, monitor.y);
    return placed;
}

} // namespace kelm
