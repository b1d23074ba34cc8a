/*
 * Holds the one installed port and, along with it, gives the display metrics their scale source: a
 * function that asks the screen at each call and answers 1.0 while no Screen exists. Removing the
 * port with null withdraws that source.
 */
#include "kelm/platform/platformport.h"

#include "kelm/core/displaymetrics.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/platform/screen.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
PlatformPort* s_port = nullptr; // set at start-up on the UI thread

float primaryScreenScale()
{
    Screen* screen = Screen::instance();
    return screen ? screen->getPlatformScreen()->getDpiScale(0) : 1.0f;
}
} // namespace

PlatformPort* PlatformPort::instance()
{
    if (!s_port)
        MLOG_E("kl.platform", "PlatformPort::instance:no port installed.");
    return s_port;
}

void PlatformPort::setInstance(PlatformPort* port)
{
    s_port = port;
    DisplayMetrics::setScaleProvider(port ? &primaryScreenScale : nullptr);
}

} // namespace kelm
