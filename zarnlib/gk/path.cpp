/*
 * Records a path as a list of verbs and a list of points, and replays it into cairo or another
 * path. A Move or Line owns one point, a Quad two, a Cubic three and a Close none, so both lists
 * must change together. Segment starts are not stored: Iter supplies them from the segment before.
 * The rectangle and oval shapes are built from the same moveTo(), lineTo(), cubicTo() and close()
 * calls.
 */
#include "gk/path.h"

#include <cairo.h>
#include <algorithm>

namespace gk {

namespace {
// Control point distance of a cubic quarter circle, radius 1.
constexpr float Kappa = 0.5522847498f;
} // namespace

void Path::reset()
{
    m_verbs.clear();
    m_points.clear();
    // No contour remains, so the next segment starts at the origin unless moveTo() comes first.
    // The fill type is left as it was.
    m_lastMoveIndex = -1;
    m_needsMove = true;
}

void Path::moveTo(float x, float y)
{
    m_lastMoveIndex = int(m_points.size());
    m_verbs.push_back(Verb::Move);
    m_points.push_back({ x, y });
    m_needsMove = false;
}

void Path::rMoveTo(float dx, float dy)
{
    Point p = getLastPt();
    moveTo(p.x + dx, p.y + dy);
}

void Path::injectMoveToIfNeeded()
{
    // The flag is set by close() and reset(). After a contour that began at (10, 10) is closed,
    // lineTo(50, 50) stores Move (10, 10) and then the line, so the new contour has its own Move.
    if (!m_needsMove)
        return;
    // A segment after a close starts at the closed contour's first point.
    Point start = m_lastMoveIndex >= 0 ? m_points[size_t(m_lastMoveIndex)] : Point {};
    moveTo(start.x, start.y);
}

void Path::lineTo(float x, float y)
{
    injectMoveToIfNeeded();
    m_verbs.push_back(Verb::Line);
    m_points.push_back({ x, y });
}

void Path::rLineTo(float dx, float dy)
{
    Point p = getLastPt();
    lineTo(p.x + dx, p.y + dy);
}

void Path::quadTo(float x1, float y1, float x2, float y2)
{
    injectMoveToIfNeeded();
    m_verbs.push_back(Verb::Quad);
    m_points.push_back({ x1, y1 });
    m_points.push_back({ x2, y2 });
}

void Path::rQuadTo(float dx1, float dy1, float dx2, float dy2)
{
    Point p = getLastPt();
    quadTo(p.x + dx1, p.y + dy1, p.x + dx2, p.y + dy2);
}

void Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    injectMoveToIfNeeded();
    m_verbs.push_back(Verb::Cubic);
    m_points.push_back({ x1, y1 });
    m_points.push_back({ x2, y2 });
    m_points.push_back({ x3, y3 });
}

void Path::rCubicTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3)
{
    Point p = getLastPt();
    cubicTo(p.x + dx1, p.y + dy1, p.x + dx2, p.y + dy2, p.x + dx3, p.y + dy3);
}

void Path::close()
{
    // An empty path or a repeated close adds nothing, so two Close verbs never follow each other.
    if (m_verbs.empty() || m_verbs.back() == Verb::Close)
        return;
    m_verbs.push_back(Verb::Close);
    m_needsMove = true;
}

Point Path::getLastPt() const
{
    if (m_points.empty())
        return {};
    // Close stores no point, so the last stored one would be wrong: after a clockwise rect from
    // (0, 0) to (10, 10) it is (0, 10), while the pen is back at (0, 0).
    if (!m_verbs.empty() && m_verbs.back() == Verb::Close && m_lastMoveIndex >= 0)
        return m_points[size_t(m_lastMoveIndex)];
    return m_points.back();
}

void Path::addRect(const Rect& rect, bool clockwise)
{
    moveTo(rect.l, rect.t);
    if (clockwise) {
        lineTo(rect.r, rect.t);
        lineTo(rect.r, rect.b);
        lineTo(rect.l, rect.b);
    } else {
        lineTo(rect.l, rect.b);
        lineTo(rect.r, rect.b);
        lineTo(rect.r, rect.t);
    }
    close();
}

void Path::addOval(const Rect& oval, bool clockwise)
{
    Point radii[4];
    // Two half widths add up to exactly the side, so no shrinking happens and the straight parts
    // have zero length.
    for (Point& r : radii)
        r = { oval.width() / 2, oval.height() / 2 };
    addRoundRectRadii(oval, radii, clockwise);
}

void Path::addRoundRect(const Rect& rect, const float radii[4], bool clockwise)
{
    Point r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = { std::max(0.0f, radii[i]), std::max(0.0f, radii[i]) };
    addRoundRectRadii(rect, r, clockwise);
}

void Path::addRoundRect(const Rect& rect, float rx, float ry, bool clockwise)
{
    Point r[4];
    for (Point& p : r)
        p = { std::max(0.0f, rx), std::max(0.0f, ry) };
    addRoundRectRadii(rect, r, clockwise);
}

void Path::addRoundRectRadii(const Rect& rect, const Point radiiIn[4], bool clockwise)
{
    if (rect.isEmpty())
        return;
    // Radii that do not fit a side all shrink by the same factor.
    float scale = 1;
    // Radii 8 and 12 on a side of 10 give 10 / 20 = 0.5, so they become 4 and 6. The smallest
    // factor of the four sides wins, which keeps each corner's proportions.
    auto fit = [&scale](float a, float b, float side) {
        if (a + b > side)
            scale = std::min(scale, side / (a + b));
    };
    fit(radiiIn[TopLeft].x, radiiIn[TopRight].x, rect.width());
    fit(radiiIn[BottomLeft].x, radiiIn[BottomRight].x, rect.width());
    fit(radiiIn[TopLeft].y, radiiIn[BottomLeft].y, rect.height());
    fit(radiiIn[TopRight].y, radiiIn[BottomRight].y, rect.height());
    Point r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = { radiiIn[i].x * scale, radiiIn[i].y * scale };

    // Corner arcs in clockwise order, each from its start to its end point,
    // with the corner itself as the point the control points lean to.
    struct Corner {
        Point start, corner, end;
    };
    const float l = rect.l, t = rect.t, rr = rect.r, b = rect.b;
    Corner corners[4] = {
        { { rr - r[TopRight].x, t }, { rr, t }, { rr, t + r[TopRight].y } },
        { { rr, b - r[BottomRight].y }, { rr, b }, { rr - r[BottomRight].x, b } },
        { { l + r[BottomLeft].x, b }, { l, b }, { l, b - r[BottomLeft].y } },
        { { l, t + r[TopLeft].y }, { l, t }, { l + r[TopLeft].x, t } },
    };
    auto arc = [this](const Point& from, const Point& corner, const Point& to) {
        // A zero radius in either direction leaves no curve, so a straight line to the end point
        // replaces it.
        if (from == corner || to == corner) {
            lineTo(to.x, to.y);
            return;
        }
        // From (0, 0) round corner (10, 0) to (10, 10), the control points are about (5.52, 0) and
        // (10, 4.48).
        cubicTo(from.x + (corner.x - from.x) * Kappa, from.y + (corner.y - from.y) * Kappa,
                to.x + (corner.x - to.x) * Kappa, to.y + (corner.y - to.y) * Kappa, to.x, to.y);
    };
    if (clockwise) {
        moveTo(l + r[TopLeft].x, t);
        for (const Corner& c : corners) {
            lineTo(c.start.x, c.start.y);
            arc(c.start, c.corner, c.end);
        }
    } else {
        moveTo(l + r[TopLeft].x, t);
        // The same arcs run backwards, with end and start swapped. The top-left arc comes first
        // because its end is the point just moved to; close() then draws the top edge.
        for (int i = 3; i >= 0; --i) {
            const Corner& c = corners[i];
            lineTo(c.end.x, c.end.y);
            arc(c.end, c.corner, c.start);
        }
    }
    close();
}

void Path::addPath(const Path& path, const Matrix& matrix)
{
    Iter it(path);
    Point pts[4];
    for (Verb v = it.next(pts); v != Verb::Done; v = it.next(pts)) {
        Point m[4];
        switch (v) {
        case Verb::Move:
            matrix.mapPoints(m, pts, 1);
            moveTo(m[0].x, m[0].y);
            break;
        case Verb::Line:
            // pts[0] is the segment's start, which this path already holds as its last point, so
            // only the entry after it is appended. Curves work the same way.
            matrix.mapPoints(m, pts, 2);
            lineTo(m[1].x, m[1].y);
            break;
        case Verb::Quad:
            matrix.mapPoints(m, pts, 3);
            quadTo(m[1].x, m[1].y, m[2].x, m[2].y);
            break;
        case Verb::Cubic:
            matrix.mapPoints(m, pts, 4);
            cubicTo(m[1].x, m[1].y, m[2].x, m[2].y, m[3].x, m[3].y);
            break;
        case Verb::Close:
            close();
            break;
        case Verb::Done:
            break;
        }
    }
}

// Point count and order stay the same, so the verbs and m_lastMoveIndex remain valid.
void Path::transform(const Matrix& matrix) { matrix.mapPoints(m_points.data(), m_points.data(), int(m_points.size())); }

// Control points count too, so the bounds may be larger than the drawn curve.
Rect Path::getBounds() const { return Rect::makeBounds(m_points.data(), m_points.size()); }

void Path::applyTo(_cairo* cr) const
{
    // No new path is started on cr, so the segments join whatever path it already holds.
    cairo_set_fill_rule(cr, m_fillType == FillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    Iter it(*this);
    Point p[4];
    for (Verb v = it.next(p); v != Verb::Done; v = it.next(p)) {
        switch (v) {
        case Verb::Move:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case Verb::Line:
            cairo_line_to(cr, p[1].x, p[1].y);
            break;
        case Verb::Quad:
            // cairo has no quadratic curve; control points two thirds of the way to p[1] give the
            // same shape. For x values 0, 3 and 6 they are 2 and 4.
            cairo_curve_to(cr, p[0].x + (p[1].x - p[0].x) * 2 / 3.0, p[0].y + (p[1].y - p[0].y) * 2 / 3.0,
                           p[2].x + (p[1].x - p[2].x) * 2 / 3.0, p[2].y + (p[1].y - p[2].y) * 2 / 3.0, p[2].x,
                           p[2].y);
            break;
        case Verb::Cubic:
            cairo_curve_to(cr, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
            break;
        case Verb::Close:
            cairo_close_path(cr);
            break;
        case Verb::Done:
            break;
        }
    }
}

Path::Verb Path::Iter::next(Point pts[4])
{
    const std::vector<Verb>& verbs = m_path.m_verbs;
    const std::vector<Point>& points = m_path.m_points;
    if (m_verb >= verbs.size())
        return Verb::Done;
    Verb v = verbs[m_verb++];
    // How many points the verb owns in m_points; m_point must advance by exactly this or later
    // segments read the wrong ones.
    int count = v == Verb::Move || v == Verb::Line ? 1 : v == Verb::Quad ? 2 : v == Verb::Cubic ? 3 : 0;
    switch (v) {
    case Verb::Move:
        pts[0] = points[m_point++];
        m_last = m_moveTo = pts[0];
        break;
    case Verb::Close:
        pts[0] = m_moveTo;
        m_last = m_moveTo;
        break;
    default:
        pts[0] = m_last;
        for (int i = 1; i <= count; ++i)
            pts[i] = points[m_point++];
        m_last = pts[count];
        break;
    }
    return v;
}

} // namespace gk
