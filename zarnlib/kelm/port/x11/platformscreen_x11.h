#pragma once
// Monitors from XRandR 1.5 (in the server's order), work areas from
// _NET_WORKAREA (the monitor itself when no window manager sets it) and the
// scale from Xft.dpi / 96 of the root's RESOURCE_MANAGER, read on every call
// so changes show at once. $KELM_DPI_SCALE (a number) overrides the scale.

#include <vector>

#include "kelm/platform/platformscreen.h"

namespace kelm {

class PlatformPort_X11;

class PlatformScreen_X11 : public PlatformScreen {
public:
    explicit PlatformScreen_X11(PlatformPort_X11* port) : m_port(port) {}

    int getMonitorCount() override;
    RectInt getMonitorRect(int index) override;
    RectInt getMonitorWorkArea(int index) override;
    RectInt getWindowWorkArea(PlatformHandle window) override;
    RectInt getWindowMonitorRect(PlatformHandle window) override;
    int getScreenWidth(PlatformHandle window) override;
    int getScreenHeight(PlatformHandle window) override;
    RectInt getPrimaryScreenRect() override;
    float getDpiScale(PlatformHandle window) override;

private:
    struct tMonitor {
        RectInt rect;
        bool primary { false };
    };

    std::vector<tMonitor> monitors();
    // The primary monitor's index, else 0; -1 without monitors.
    int primaryIndex(const std::vector<tMonitor>& list);
    // The monitor nearest the window (null: the primary); -1 without monitors.
    int monitorOf(PlatformHandle window, const std::vector<tMonitor>& list);
    RectInt workAreaOf(const RectInt& monitor);

    PlatformPort_X11* m_port { nullptr };
};

} // namespace kelm
