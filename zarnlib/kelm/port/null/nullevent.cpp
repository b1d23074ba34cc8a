/*
 * Sorts null events into moves, paints and all others for the loop.
 */
#include "kelm/port/null/nullevent.h"

namespace kelm {

uint32_t tNullEvent::loopCode() const
{
    if (kind == Mouse && id == 525)
        return kMouseMoveCode;
    if (kind == Paint)
        return kPaintCode;
    return kNativeEventCode;
}

} // namespace kelm
