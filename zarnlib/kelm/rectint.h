#pragma once
// An integer rectangle as the framework passes it: position and size.

namespace kelm {

struct RectInt {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const RectInt& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const RectInt& o) const { return !(*this == o); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // The common part; the empty rectangle {0, 0, 0, 0} when there is none.
    RectInt intersected(const RectInt& o) const
    {
        int l = x > o.x ? x : o.x;
        int t = y > o.y ? y : o.y;
        int r = right() < o.right() ? right() : o.right();
        int b = bottom() < o.bottom() ? bottom() : o.bottom();
        return r > l && b > t ? RectInt { l, t, r - l, b - t } : RectInt();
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
        return RectInt { l, t, r - l, b - t };
    }
};

} // namespace kelm
