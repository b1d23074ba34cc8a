#pragma once
// A geometry of contours: moves, lines, quadratic and cubic curves, closes.
// Stores verbs and points; quadratics become cubics only when the path is
// handed to Cairo, ovals and round corners are cubic arcs.

#include <cstdint>
#include <vector>
#include "gk/matrix.h"
#include "gk/rect.h"

struct _cairo;

namespace gk {

class Path {
public:
    enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close, Done };
    enum class FillType : int { Winding = 0, EvenOdd = 1 };
    // Corner order of round rectangles: top-left, top-right, bottom-right, bottom-left.
    enum { TopLeft, TopRight, BottomRight, BottomLeft };

    void reset();
    bool isEmpty() const { return m_verbs.empty(); }
    FillType getFillType() const { return m_fillType; }
    void setFillType(FillType type) { m_fillType = type; }

    void moveTo(float x, float y);
    void rMoveTo(float dx, float dy);
    void lineTo(float x, float y);
    void rLineTo(float dx, float dy);
    void quadTo(float x1, float y1, float x2, float y2);
    void rQuadTo(float dx1, float dy1, float dx2, float dy2);
    void cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void rCubicTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3);
    void close();

    // The last point, or the origin when the path is empty.
    Point getLastPt() const;

    void addRect(const Rect& rect, bool clockwise = true);
    void addOval(const Rect& oval, bool clockwise = true);
    // One circular radius per corner; radii too large for the sides shrink
    // together in proportion.
    void addRoundRect(const Rect& rect, const float radii[4], bool clockwise = true);
    // The same radii (rx, ry) at every corner.
    void addRoundRect(const Rect& rect, float rx, float ry, bool clockwise = true);
    void addPath(const Path& path, const Matrix& matrix = Matrix());
    void transform(const Matrix& matrix);
    void offset(float dx, float dy) { transform(Matrix::makeTranslate(dx, dy)); }

    // Bounds of all points, control points included.
    Rect getBounds() const;

    const std::vector<Verb>& verbs() const { return m_verbs; }
    const std::vector<Point>& points() const { return m_points; }

    // Appends the contours to the Cairo context's current path (user space)
    // and sets its fill rule.
    void applyTo(_cairo* cr) const;

    // Walks the verbs. Line, Quad and Cubic give the segment's start point
    // first (2, 3, 4 points); Move gives one point; Close gives the point the
    // contour returns to, Done nothing.
    class Iter {
    public:
        explicit Iter(const Path& path) : m_path(path) {}
        Verb next(Point pts[4]);

    private:
        const Path& m_path;
        size_t m_verb { 0 };
        size_t m_point { 0 };
        Point m_last;
        Point m_moveTo;
    };

private:
    void injectMoveToIfNeeded();
    void addRoundRectRadii(const Rect& rect, const Point radii[4], bool clockwise);

    std::vector<Verb> m_verbs;
    std::vector<Point> m_points;
    FillType m_fillType { FillType::Winding };
    // Index in m_points of the current contour's move, -1 when the last verb
    // was a close (the next segment starts a new contour there).
    int m_lastMoveIndex { -1 };
    bool m_needsMove { true };
};

} // namespace gk
