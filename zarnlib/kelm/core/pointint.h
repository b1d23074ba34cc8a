#pragma once
// An integer point as the framework passes it.

namespace kelm {

struct PointInt {
    int x { 0 };
    int y { 0 };

    bool operator==(const PointInt& o) const { return x == o.x && y == o.y; }
    bool operator!=(const PointInt& o) const { return !(*this == o); }
};

} // namespace kelm
