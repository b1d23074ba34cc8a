#pragma once
// The null port's screen: the monitors and scale the test gave the port.

#include "kelm/platform/platformscreen.h"

namespace kelm {

class PlatformPort_Null;

class PlatformScreen_Null : public PlatformScreen {
public:
    explicit PlatformScreen_Null(PlatformPort_Null* port) : m_port(port) {}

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
    // The monitor holding the window's centre, else the primary one; -1 when
    // there is no monitor.
    int monitorOf(PlatformHandle window);

    PlatformPort_Null* m_port { nullptr };
};

} // namespace kelm
