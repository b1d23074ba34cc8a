#pragma once
// An integer rectangle as the framework passes it: position and size. A rect
// is empty when its width or its height is not positive.

#include <algorithm>
#include "zarn_common/tansistring.h"

namespace kelm {

struct RectInt {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const RectInt& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const RectInt& o) const { return !(*this == o); }

    // "x,y,width,height".
    TAnsiString toString() const
    {
        TAnsiString text;
        text.format("%d,%d,%d,%d", x, y, width, height);
        return text;
    }

    // Grows to the smallest rect covering both; empty rects count as nothing.
    void unite(const RectInt& r)
    {
        if (r.isEmpty())
            return;
        if (isEmpty()) {
            *this = r;
            return;
        }
        const int left = std::min(x, r.x);
        const int top = std::min(y, r.y);
        const int farRight = std::max(right(), r.right());
        const int farBottom = std::max(bottom(), r.bottom());
        *this = RectInt { left, top, farRight - left, farBottom - top };
    }

    // Becomes the overlap; without one the size becomes 0 (the position stays)
    // and the answer is false.
    bool intersect(const RectInt& r)
    {
        const int left = std::max(x, r.x);
        const int top = std::max(y, r.y);
        const int farRight = std::min(right(), r.right());
        const int farBottom = std::min(bottom(), r.bottom());
        if (isEmpty() || r.isEmpty() || farRight <= left || farBottom <= top) {
            width = 0;
            height = 0;
            return false;
        }
        *this = RectInt { left, top, farRight - left, farBottom - top };
        return true;
    }
};

// Scales a size to fit a box, up or down, keeping its aspect ratio. A box
// width of 0 leaves the size alone; a box height of 0 counts as the width.
inline void scaleSizeToFit(int& width, int& height, int boxWidth, int boxHeight)
{
    if (boxWidth == 0)
        return;
    const int boxH = boxHeight == 0 ? boxWidth : boxHeight;
    const float sx = width == 0 ? 0.0f : static_cast<float>(boxWidth) / static_cast<float>(width);
    const float sy = height == 0 ? 0.0f : static_cast<float>(boxH) / static_cast<float>(height);
    if (sx < sy) {
        height = static_cast<int>(static_cast<float>(height) * sx);
        width = boxWidth;
    } else {
        width = static_cast<int>(static_cast<float>(width) * sy);
        height = boxH;
    }
}

} // namespace kelm
