/*
 * Turns a path into polylines, one per contour, each point carrying the length travelled so far,
 * then answers length, trimming and position questions from those tables. setPath does all the
 * flattening up front, so later queries read only the stored points and not the Path. Queries work
 * on the contour at m_current, which nextContour advances; locate needs a valid one, so its
 * callers first check that getLength is above 0.
 */
#include "gk/pathmeasure.h"

#include <algorithm>
#include <cmath>

namespace gk {

namespace {

constexpr float Tolerance = 0.1f;
// Bounds the halving whatever the coordinates are: one curve gives at most 2^16 = 65536 pieces.
constexpr int MaxDepth = 16;

float distanceToLine(const Point& p, const Point& a, const Point& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = Point::length(dx, dy);
    // A curve that ends where it starts has no chord direction, so the distance to the shared end
    // point decides whether a loop is split further.
    if (len == 0)
        return Point::length(p.x - a.x, p.y - a.y);
    // Cross product over chord length gives the perpendicular distance: p (1,2) against
    // (0,0)-(4,0) is |1*0 - 2*4| / 4 = 2.
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

Point mid(const Point& a, const Point& b) { return { (a.x + b.x) / 2, (a.y + b.y) / 2 }; }

// de Casteljau halving until the control points lie within the tolerance of the chord.
void flattenCubic(const Point c[4], int depth, std::vector<Point>* out)
{
    if (depth >= MaxDepth
        || std::max(distanceToLine(c[1], c[0], c[3]), distanceToLine(c[2], c[0], c[3])) <= Tolerance) {
        // Only the end point is added; the start is already in the list from the move or the piece
        // before.
        out->push_back(c[3]);
        return;
    }
    // Repeated midpoints split the curve at its parameter 0.5; centre lies on the curve and is
    // shared by both halves.
    Point ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), cd = mid(c[2], c[3]);
    Point abc = mid(ab, bc), bcd = mid(bc, cd), centre = mid(abc, bcd);
    Point first[4] = { c[0], ab, abc, centre };
    Point second[4] = { centre, bcd, cd, c[3] };
    // The first half must go first, as points are appended in path order.
    flattenCubic(first, depth + 1, out);
    flattenCubic(second, depth + 1, out);
}

} // namespace

PathMeasure::PathMeasure(const Path& path, bool forceClosed) { setPath(path, forceClosed); }

void PathMeasure::setPath(const Path& path, bool forceClosed)
{
    m_contours.clear();
    m_current = 0;
    Path::Iter it(path);
    Point p[4];
    Contour contour;
    // Ends the contour being gathered: adds the closing edge, builds the running lengths and
    // stores the result. Points (0,0), (3,0), (3,4) with a close get the distances 0, 3, 7, 12.
    auto finish = [&](bool closed) {
        if (contour.points.size() >= 2 && (closed || forceClosed) && !(contour.points.back() == contour.points[0]))
            contour.points.push_back(contour.points[0]);
        contour.closed = closed || forceClosed;
        if (contour.points.size() >= 2) {
            contour.distances.resize(contour.points.size());
            float total = 0;
            contour.distances[0] = 0;
            for (size_t i = 1; i < contour.points.size(); ++i) {
                const Point& a = contour.points[i - 1];
                const Point& b = contour.points[i];
                total += Point::length(b.x - a.x, b.y - a.y);
                contour.distances[i] = total;
            }
            // Contours without length are dropped, so a stored contour has at least two points and
            // a positive total, which the queries rely on.
            if (total > 0)
                m_contours.push_back(std::move(contour));
        }
        contour = Contour();
    };
    for (Path::Verb v = it.next(p); v != Path::Verb::Done; v = it.next(p)) {
        switch (v) {
        case Path::Verb::Move:
            finish(false);
            contour.points.push_back(p[0]);
            break;
        case Path::Verb::Line:
            contour.points.push_back(p[1]);
            break;
        // The same curve as a cubic: each inner control point lies two thirds of the way from an
        // end to the quadratic's control point. Values 0, 3, 0 become 0, 2, 2, 0.
        case Path::Verb::Quad: {
            Point c[4] = { p[0], { p[0].x + (p[1].x - p[0].x) * 2 / 3, p[0].y + (p[1].y - p[0].y) * 2 / 3 },
                           { p[2].x + (p[1].x - p[2].x) * 2 / 3, p[2].y + (p[1].y - p[2].y) * 2 / 3 }, p[2] };
            flattenCubic(c, 0, &contour.points);
            break;
        }
        case Path::Verb::Cubic:
            flattenCubic(p, 0, &contour.points);
            break;
        case Path::Verb::Close:
            finish(true);
            break;
        case Path::Verb::Done:
            break;
        }
    }
    // The last contour may be open, with no later verb to finish it.
    finish(false);
}

float PathMeasure::getLength() const
{
    if (m_current >= m_contours.size())
        return 0;
    return m_contours[m_current].distances.back();
}

bool PathMeasure::isClosed() const { return m_current < m_contours.size() && m_contours[m_current].closed; }

bool PathMeasure::nextContour()
{
    // The index stops at the end, so further calls keep returning false.
    if (m_current < m_contours.size())
        ++m_current;
    return m_current < m_contours.size();
}

size_t PathMeasure::locate(float distance, Point* at) const
{
    const Contour& c = m_contours[m_current];
    // With distances 0, 3, 7 and a distance of 5, the first larger entry is index 2, so i is 1 and
    // f is (5 - 3) / 4 = 0.5.
    auto upper = std::upper_bound(c.distances.begin(), c.distances.end(), distance);
    size_t i = upper == c.distances.begin() ? 0 : size_t(upper - c.distances.begin()) - 1;
    if (i + 1 >= c.points.size()) {
        *at = c.points.back();
        return c.points.size() - 1;
    }
    float span = c.distances[i + 1] - c.distances[i];
    float f = span > 0 ? (distance - c.distances[i]) / span : 0;
    const Point& a = c.points[i];
    const Point& b = c.points[i + 1];
    *at = { a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f };
    return i;
}

bool PathMeasure::getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const
{
    float length = getLength();
    startD = std::max(0.0f, startD);
    stopD = std::min(length, stopD);
    if (!dst || length <= 0 || !(startD < stopD))
        return false;
    const Contour& c = m_contours[m_current];
    Point start, stop;
    size_t first = locate(startD, &start);
    size_t last = locate(stopD, &stop);
    if (startWithMoveTo)
        dst->moveTo(start.x, start.y);
    else
        dst->lineTo(start.x, start.y);
    // Adds the points passed between the two ends. For distances 0, 3, 7, 12, the piece from 2 to
    // 5 is the point at 2, the point at index 1, then the point at 5.
    for (size_t i = first + 1; i <= last && i < c.points.size(); ++i)
        dst->lineTo(c.points[i].x, c.points[i].y);
    // When the piece stops exactly on a stored point, the loop has already added it.
    if (!(stop == dst->getLastPt()))
        dst->lineTo(stop.x, stop.y);
    return true;
}

bool PathMeasure::getPosTan(float distance, Point* position, Point* tangent) const
{
    float length = getLength();
    if (length <= 0)
        return false;
    distance = std::min(std::max(distance, 0.0f), length);
    const Contour& c = m_contours[m_current];
    Point at;
    // At the full length locate returns the last point, which has no edge after it; stepping back
    // one takes the tangent from the final edge.
    size_t i = std::min(locate(distance, &at), c.points.size() - 2);
    if (position)
        *position = at;
    if (tangent) {
        Point d { c.points[i + 1].x - c.points[i].x, c.points[i + 1].y - c.points[i].y };
        float len = d.length();
        *tangent = len > 0 ? Point { d.x / len, d.y / len } : Point {};
    }
    return true;
}

} // namespace gk
