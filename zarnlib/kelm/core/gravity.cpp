#include "kelm/core/gravity.h"

#include <algorithm>

namespace kelm {

namespace {

// One axis: the start and end of the box of `size` in [origin, origin + span).
void placeAxis(uint32_t flags, uint32_t centre, uint32_t start, uint32_t end, uint32_t clamp, int size, int origin,
               int span, int* from, int* to)
{
    if (flags & centre) {
        *from = origin + (span - size) / 2;
        *to = *from + size;
        if (flags & clamp) {
            *from = std::max(*from, origin);
            *to = std::min(*to, origin + span);
        }
    } else if (flags & start) {
        *from = origin;
        *to = origin + size;
        if (flags & clamp)
            *to = std::min(*to, origin + span);
    } else if (flags & end) {
        *to = origin + span;
        *from = *to - size;
        if (flags & clamp)
            *from = std::max(*from, origin);
    } else {
        *from = origin;
        *to = origin + span;
    }
}

} // namespace

RectInt placeRectWithGravity(uint32_t flags, int width, int height, const RectInt& container)
{
    if (flags & 0x80000) {
        if (width != 0 && height != 0) {
            scaleSizeToFit(width, height, container.width, container.height);
        } else {
            width = container.width;
            height = container.height;
        }
    }
    int left, right, top, bottom;
    placeAxis(flags, 0x400, 0x100, 0x200, 0x1000, width, container.x, container.width, &left, &right);
    placeAxis(flags, 0x4, 0x1, 0x2, 0x10, height, container.y, container.height, &top, &bottom);
    return RectInt { left, top, right - left, bottom - top };
}

} // namespace kelm
