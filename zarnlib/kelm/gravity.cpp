/*
 * Places a box in a container from gravity flags. The box is first scaled if its ratio is to be
 * kept, then each axis is solved separately by the same helper. For example, 200 x 100 with
 * GRAVITY_FILL_KEEP_RATIO in a 50 x 50 container at 0, 0 becomes 50 x 25 at left 0, top 12.
 */
#include "kelm/gravity.h"

#include <algorithm>

namespace kelm {

namespace {

// One axis: start and end of a box of `size` in [origin, origin + extent).
void placeAxis(uint32_t flags, uint32_t centre, uint32_t start, uint32_t end, uint32_t clamp, int size, int origin,
    int extent, int* low, int* high)
{
    // The centre flag wins over start, and start over end. The fill flags have no case here, so
    // alone they reach the last branch and span the container. A size of 15 centred in 0 to 10
    // gives -2 to 13, which clamping cuts to 0 to 10.
    if (flags & centre) {
        *low = origin + (extent - size) / 2;
        *high = *low + size;
        if (flags & clamp) {
            *low = std::max(*low, origin);
            *high = std::min(*high, origin + extent);
        }
    } else if (flags & start) {
        *low = origin;
        *high = origin + size;
        if (flags & clamp)
            *high = std::min(*high, origin + extent);
    } else if (flags & end) {
        *high = origin + extent;
        *low = *high - size;
        if (flags & clamp)
            *low = std::max(*low, origin);
    } else {
        *low = origin;
        *high = origin + extent;
    }
}

} // namespace

void scaleSizeToFit(int* width, int* height, int maxWidth, int maxHeight)
{
    // Guards the divisions below against zero.
    if (*width <= 0 || *height <= 0)
        return;
    double scale = std::min(double(maxWidth) / *width, double(maxHeight) / *height);
    *width = int(*width * scale);
    *height = int(*height * scale);
}

RectInt placeRectWithGravity(uint32_t flags, int w, int h, const RectInt& container)
{
    if (flags & GRAVITY_KEEP_RATIO) {
        if (w != 0 && h != 0) {
            scaleSizeToFit(&w, &h, container.width, container.height);
        } else {
            w = container.width;
            h = container.height;
        }
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    placeAxis(flags, GRAVITY_CENTER_HORIZONTAL, GRAVITY_LEFT, GRAVITY_RIGHT, GRAVITY_CLAMP_HORIZONTAL, w,
        container.x, container.width, &left, &right);
    placeAxis(flags, GRAVITY_CENTER_VERTICAL, GRAVITY_TOP, GRAVITY_BOTTOM, GRAVITY_CLAMP_VERTICAL, h, container.y,
        container.height, &top, &bottom);
    return RectInt { left, top, right - left, bottom - top };
}

} // namespace kelm
