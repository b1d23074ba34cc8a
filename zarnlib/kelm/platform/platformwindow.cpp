/*
 * Splits a rectangle change into client calls, position before size: a new x and width make both
 * calls, an equal rectangle none.
 */
#include "kelm/platform/platformwindow.h"

#include "kelm/platform/platformwindowclient.h"

namespace kelm {

void PlatformWindow::reportRectChange(const RectInt& old, const RectInt& now)
{
    if (!m_client)
        return;
    if (old.x != now.x || old.y != now.y)
        m_client->onDidPlatformWinPosChanged(now.x, now.y);
    if (old.width != now.width || old.height != now.height)
        m_client->onDidPlatformWinRectChanged(now.x, now.y, now.width, now.height);
}

} // namespace kelm
