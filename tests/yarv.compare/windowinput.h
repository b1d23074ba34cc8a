#pragma once
// Input for the program's windows on the null port, as a user gives it: a
// left click in the middle of a named view, a key pressed and released.

#include <gtest/gtest.h>

#include "kelm/port/null/platformport_null.h"
#include "kelm/view/message.h"
#include "kelm/window/window.h"

namespace apptest {

// Clicks the view named `name` of the window; false when the window has no
// such view or it is not laid out.
inline bool clickView(kelm::Window* window, kelm::PlatformPort_Null* port, const char* name)
{
    window->layoutIfNeeded(true);
    kelm::View* view = window->findViewByName(name, true);
    if (!view)
        return false;
    const kelm::RectInt rect = view->getRectInWindow();
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    const int x = rect.x + rect.width / 2;
    const int y = rect.y + rect.height / 2;
    window->onPlatformWinMouse(kelm::MSG_MOUSE_MOVED, x, y, 0);
    window->onPlatformWinMouse(kelm::MSG_MOUSE_DOWN_LEFT, x, y, kelm::KEYFLAG_LEFT);
    window->onPlatformWinMouse(kelm::MSG_MOUSE_UP_LEFT, x, y, 0);
    port->pumpUntilIdle();
    return true;
}

inline void pressKey(kelm::Window* window, kelm::PlatformPort_Null* port, uint32_t virtualKey)
{
    window->onPlatformWinKeyDown(virtualKey, 0);
    window->onPlatformWinKeyUp(virtualKey, 0);
    port->pumpUntilIdle();
}

} // namespace apptest
