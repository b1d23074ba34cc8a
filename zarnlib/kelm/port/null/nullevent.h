#pragma once
// A native event of the null port: what a test queued for a window, taken by
// the loop like any other event (kept in PlatformQueueMsg::native).

#include <cstdint>
#include "kelm/platform/platformmessage.h"

namespace kelm {

struct tNullEvent {
    enum Kind : int { Mouse, Wheel, KeyDown, KeyUp, Char, Paint, Close };

    Kind kind { Mouse };
    PlatformHandle window { 0 };
    uint32_t id { 0 };     // mouse message id, key code or character
    int x { 0 };
    int y { 0 };
    uint32_t flags { 0 };  // mouse flags, key data or character flags
    int delta { 0 };       // wheel delta or character repeat

    // The loop's code for the event: kMouseMoveCode for a move, kPaintCode
    // for a paint, else kNativeEventCode.
    uint32_t loopCode() const;
};

} // namespace kelm
