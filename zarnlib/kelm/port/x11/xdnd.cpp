// Drag and drop between X clients (XDND): placeholder until the drop target
// and the drag source are built.

#include "kelm/port/x11/platformport_x11.h"

namespace kelm {

bool PlatformPort_X11::handleXdndMessage(PlatformWindow_X11*, XEvent&) { return false; }

} // namespace kelm
