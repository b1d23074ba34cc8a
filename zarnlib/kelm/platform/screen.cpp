/*
 * Builds the process's one screen object from the installed port on first request. A call without
 * a port caches nothing, so a later call tries again.
 */
#include "kelm/platform/screen.h"

#include "kelm/platform/platformport.h"
#include "kelm/platform/platformscreen.h"

namespace kelm {

Screen* Screen::instance()
{
    static Screen* s_screen = nullptr; // lives to the end of the process
    if (!s_screen) {
        PlatformPort* port = PlatformPort::instance();
        if (!port)
            return nullptr;
        s_screen = new Screen(port->createScreen());
    }
    return s_screen;
}

Screen::Screen(PlatformScreen* screen) : m_screen(screen) {}

} // namespace kelm
