#pragma once
// Monitors, work areas and the display scale. Rectangles are screen pixels;
// a missing monitor gives the empty rectangle {0, 0, 0, 0}.

#include "kelm/platform/platformmessage.h"
#include "kelm/core/rectint.h"

namespace kelm {

class PlatformScreen {
public:
    virtual ~PlatformScreen() = default;

    virtual int getMonitorCount() = 0;
    virtual RectInt getMonitorRect(int index) = 0;
    virtual RectInt getMonitorWorkArea(int index) = 0;
    // The monitor nearest the window; window 0 means the primary monitor.
    virtual RectInt getWindowWorkArea(PlatformHandle window) = 0;
    virtual RectInt getWindowMonitorRect(PlatformHandle window) = 0;
    virtual int getScreenWidth(PlatformHandle window) = 0;
    virtual int getScreenHeight(PlatformHandle window) = 0;
    // {0, 0, primary width, primary height}
    virtual RectInt getPrimaryScreenRect() = 0;
    // 1.0 at 96 dots per inch.
    virtual float getDpiScale(PlatformHandle window) = 0;
};

} // namespace kelm
