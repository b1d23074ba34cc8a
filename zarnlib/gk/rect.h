/*
 * Small value types that the geometry code passes around by copy. Rectangles keep their four
 * edges, not an origin and a size, and the right and bottom edges lie outside. Nothing sorts the
 * edges, so a rectangle can be inverted; isEmpty reports that, and intersect and join rely on it.
 */
#pragma once
// Points and rectangles in float (user or device space) and integer pixels.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace gk {

struct Point {
    float x { 0 };
    float y { 0 };

    static float length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }
    float length() const { return length(x, y); }
    // Exact comparison without tolerance; a point with a NaN coordinate is unequal even to itself.
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

struct IRect {
    int32_t l { 0 };
    int32_t t { 0 };
    int32_t r { 0 };
    int32_t b { 0 };

    static IRect makeLTRB(int32_t l, int32_t t, int32_t r, int32_t b) { return { l, t, r, b }; }
    // The far edges are sums, so x + w and y + h must fit in int32_t.
    static IRect makeXYWH(int32_t x, int32_t y, int32_t w, int32_t h) { return { x, y, x + w, y + h }; }
    int32_t width() const { return r - l; }
    int32_t height() const { return b - t; }
    bool isEmpty() const { return r <= l || b <= t; }
    // False, leaving this unchanged, when the two do not overlap.
    bool intersect(const IRect& o)
    {
        IRect c { std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b) };
        if (c.isEmpty())
            return false;
        *this = c;
        return true;
    }
    bool operator==(const IRect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};

struct Rect {
    float l { 0 };
    float t { 0 };
    float r { 0 };
    float b { 0 };

    static Rect makeLTRB(float l, float t, float r, float b) { return { l, t, r, b }; }
    static Rect makeXYWH(float x, float y, float w, float h) { return { x, y, x + w, y + h }; }
    static Rect makeWH(float w, float h) { return { 0, 0, w, h }; }
    static Rect make(const IRect& r) { return { float(r.l), float(r.t), float(r.r), float(r.b) }; }
    // Bounds of the points; empty for none.
    static Rect makeBounds(const Point points[], size_t count)
    {
        if (count == 0)
            return {};
        // Starts from the first point, not from zeros, which would stretch the bounds to the
        // origin. A single point gives an empty rectangle that still has its position.
        Rect r { points[0].x, points[0].y, points[0].x, points[0].y };
        for (size_t i = 1; i < count; ++i) {
            r.l = std::min(r.l, points[i].x);
            r.t = std::min(r.t, points[i].y);
            r.r = std::max(r.r, points[i].x);
            r.b = std::max(r.b, points[i].y);
        }
        return r;
    }

    float width() const { return r - l; }
    float height() const { return b - t; }
    float centerX() const { return (l + r) * 0.5f; }
    float centerY() const { return (t + b) * 0.5f; }
    // The negated form makes a rectangle with a NaN edge count as empty.
    bool isEmpty() const { return !(r > l && b > t); }
    // Left and top are inside, right and bottom outside, so a point on an edge shared by two
    // neighbours belongs to only one.
    bool contains(float x, float y) const { return x >= l && x < r && y >= t && y < b; }

    void offset(float dx, float dy) { l += dx; r += dx; t += dy; b += dy; }
    // Too large an inset crosses the edges: 0..4 inset by 3 becomes 3..1, which isEmpty reports.
    void inset(float dx, float dy) { l += dx; r -= dx; t += dy; b -= dy; }
    void outset(float dx, float dy) { inset(-dx, -dy); }
    bool intersect(const Rect& o)
    {
        Rect c { std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b) };
        if (c.isEmpty())
            return false;
        *this = c;
        return true;
    }
    // An empty rectangle takes the other whole.
    void join(const Rect& o)
    {
        // Zero width or height counts as empty, so the bounds of a horizontal line add nothing
        // here.
        if (o.isEmpty())
            return;
        if (isEmpty()) {
            *this = o;
            return;
        }
        l = std::min(l, o.l); t = std::min(t, o.t); r = std::max(r, o.r); b = std::max(b, o.b);
    }
    // Smallest integer rectangle holding this one.
    IRect roundOut() const
    {
        // Edges move outwards: -0.5..3.1 becomes -1..4. Values must fit in int32_t after rounding.
        return { int32_t(std::floor(l)), int32_t(std::floor(t)), int32_t(std::ceil(r)), int32_t(std::ceil(b)) };
    }
    IRect round() const
    {
        // Each edge rounds alone, halves away from zero, so the size can change: 0.4..1.6, 1.2
        // wide, becomes 0..2.
        return { int32_t(std::lround(l)), int32_t(std::lround(t)), int32_t(std::lround(r)), int32_t(std::lround(b)) };
    }
    bool operator==(const Rect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};

} // namespace gk
