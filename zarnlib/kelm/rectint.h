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
};

} // namespace kelm
