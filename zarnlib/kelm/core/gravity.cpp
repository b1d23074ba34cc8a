/*
 * Computes a box's position and size inside a container from gravity flags. placeRectWithGravity
 * settles the size first, then runs one shared rule per axis with that axis's flag bits, and turns
 * the resulting edges back into a position and size.
 */
#include "kelm/core/gravity.h"

#include <algorithm>
#include <cstdint>
#include "kelm/core/saturatingint.h"

namespace kelm {

namespace {

// One axis: the start and end of the box of `size` in [origin, origin + span).
// Sums saturate: a drawable's intrinsic size may be the largest int.
void placeAxis(uint32_t flags, uint32_t centre, uint32_t start, uint32_t end, uint32_t clamp, int size, int origin,
               int span, int* from, int* to)
{
    const int spanEnd = saturatingAdd(origin, span);
    // Centre wins over start, and start over end. With origin 10, span 100 and size 140 the box
    // runs from -10 to 130, and clamping cuts it to 10..110. The 64-bit subtraction cannot
    // overflow.
    if (flags & centre) {
        *from = saturatingAdd(origin, static_cast<int>((int64_t(span) - size) / 2));
        *to = saturatingAdd(*from, size);
        if (flags & clamp) {
            *from = std::max(*from, origin);
            *to = std::min(*to, spanEnd);
        }
    } else if (flags & start) {
        *from = origin;
        *to = saturatingAdd(origin, size);
        if (flags & clamp)
            *to = std::min(*to, spanEnd);
    } else if (flags & end) {
        *to = spanEnd;
        *from = saturatingSub(*to, size);
        if (flags & clamp)
            *from = std::max(*from, origin);
    } else {
        *from = origin;
        *to = spanEnd;
    }
}

} // namespace

RectInt placeRectWithGravity(uint32_t flags, int width, int height, const RectInt& container)
{
    if (flags & 0x80000) {
        if (width != 0 && height != 0) {
            scaleSizeToFit(width, height, container.width, container.height);
        } else {
            // A size with a zero side has no ratio to keep, so the container's size is taken.
            width = container.width;
            height = container.height;
        }
    }
    int left, right, top, bottom;
    placeAxis(flags, 0x400, 0x100, 0x200, 0x1000, width, container.x, container.width, &left, &right);
    placeAxis(flags, 0x4, 0x1, 0x2, 0x10, height, container.y, container.height, &top, &bottom);
    return RectInt { left, top, saturatingSub(right, left), saturatingSub(bottom, top) };
}

} // namespace kelm
