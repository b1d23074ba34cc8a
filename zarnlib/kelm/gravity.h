#pragma once
// Gravity flags of view alignment and drawables, and the box placement that
// views and drawables share.

#include <cstdint>
#include "kelm/rectint.h"

namespace kelm {

enum tGravity : uint32_t {
    GRAVITY_TOP = 0x1,
    GRAVITY_BOTTOM = 0x2,
    GRAVITY_CENTER_VERTICAL = 0x4,
    GRAVITY_FILL_VERTICAL = 0x8,
    GRAVITY_CLAMP_VERTICAL = 0x10,
    GRAVITY_LEFT = 0x100,
    GRAVITY_RIGHT = 0x200,
    GRAVITY_CENTER_HORIZONTAL = 0x400,
    GRAVITY_FILL_HORIZONTAL = 0x800,
    GRAVITY_CLAMP_HORIZONTAL = 0x1000,
    GRAVITY_KEEP_RATIO = 0x80000,
    GRAVITY_VERTICAL_MASK = 0xF,
    GRAVITY_HORIZONTAL_MASK = 0xF00,
    GRAVITY_CENTER = 0x404,
    GRAVITY_FILL = 0x808,
    GRAVITY_FILL_KEEP_RATIO = 0x80404,
};

// (width, height) scaled by min(maxWidth / width, maxHeight / height), each
// truncated toward zero; unchanged when either size is 0 or less.
void scaleSizeToFit(int* width, int* height, int maxWidth, int maxHeight);

// A box of w x h placed in the container: centred, at the left (top) or
// right (bottom) edge, or spanning the container when no position is given
// for an axis; clamp flags keep a centred or edge box inside. With
// GRAVITY_KEEP_RATIO the box is first scaled to fit (the container's size
// when w or h is 0).
RectInt placeRectWithGravity(uint32_t flags, int w, int h, const RectInt& container);

} // namespace kelm
