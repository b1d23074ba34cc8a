#pragma once
// Placing a box of a given size inside a container by gravity flags, as
// views place their backgrounds and drawables place their parts.
//
// Flags: 0x100 left, 0x200 right, 0x400 centred horizontally; 0x001 top,
// 0x002 bottom, 0x004 centred vertically; 0x1000 and 0x010 keep the box
// inside the container horizontally and vertically; 0x80000 scales the box
// to fit keeping its ratio. Without a horizontal (vertical) flag the box
// fills the container's width (height).

#include <cstdint>
#include "kelm/core/rectint.h"

namespace kelm {

RectInt placeRectWithGravity(uint32_t flags, int width, int height, const RectInt& container);

} // namespace kelm
