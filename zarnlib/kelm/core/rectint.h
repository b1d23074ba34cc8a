#pragma once
// An integer rectangle as the framework passes it: position and size. A rect
// is empty when its width or its height is not positive.

#include "kelm/core/saturatingint.h"
#include "zarn_common/tansistring.h"

namespace kelm {

struct RectInt {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    // Saturate: a size at the end of the int range does not wrap around.
    int right() const { return saturatingAdd(x, width); }
    int bottom() const { return saturatingAdd(y, height); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    // Both have an area and the other lies wholly inside, edges included.
    bool contains(const RectInt& o) const
    {
        return !isEmpty() && !o.isEmpty() && o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
    }
    bool operator==(const RectInt& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const RectInt& o) const { return !(*this == o); }
    // The common part; the empty rectangle {0, 0, 0, 0} when there is none.
    RectInt intersected(const RectInt& o) const
    {
        int l = x > o.x ? x : o.x;
        int t = y > o.y ? y : o.y;
        int r = right() < o.right() ? right() : o.right();
        int b = bottom() < o.bottom() ? bottom() : o.bottom();
        return r > l && b > t ? RectInt { l, t, saturatingSub(r, l), saturatingSub(b, t) } : RectInt();
    }
    // The smallest rectangle holding both; an empty side is ignored.
    RectInt united(const RectInt& o) const
    {
        if (o.isEmpty())
            return *this;
        if (isEmpty())
            return o;
        int l = x < o.x ? x : o.x;
        int t = y < o.y ? y : o.y;
        int r = right() > o.right() ? right() : o.right();
        int b = bottom() > o.bottom() ? bottom() : o.bottom();
        return RectInt { l, t, saturatingSub(r, l), saturatingSub(b, t) };
    }

    // "x,y,width,height".
    TAnsiString toString() const
    {
        TAnsiString text;
        text.format("%d,%d,%d,%d", x, y, width, height);
        return text;
    }

    // Grows to the smallest rect covering both; empty rects count as nothing.
    void unite(const RectInt& r) { *this = united(r); }

    // Becomes the overlap; without one the size becomes 0 (the position stays)
    // and the answer is false.
    bool intersect(const RectInt& r)
    {
        const RectInt overlap = intersected(r);
        if (overlap.isEmpty()) {
            width = 0;
            height = 0;
            return false;
        }
        *this = overlap;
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
        height = saturatingInt(static_cast<float>(height) * sx);
        width = boxWidth;
    } else {
        width = saturatingInt(static_cast<float>(width) * sy);
        height = boxH;
    }
}

} // namespace kelm
