#pragma once
// Lengths along a path and the pieces between two distances (trimming).
// Curves are flattened adaptively to about 0.1 px; distances are cumulative
// chord lengths. One contour at a time, starting with the first.

#include <vector>
#include "gk/path.h"

namespace gk {

class PathMeasure {
public:
    PathMeasure() = default;
    // forceClosed measures every contour as if it were closed.
    PathMeasure(const Path& path, bool forceClosed);

    void setPath(const Path& path, bool forceClosed);
    // Length of the current contour; 0 when there is none.
    float getLength() const;
    // Appends the part of the current contour between the two distances
    // (clamped to 0..length) to dst; false when that part is empty. Without
    // startWithMoveTo the piece continues dst's last contour with a line.
    bool getSegment(float startD, float stopD, Path* dst, bool startWithMoveTo) const;
    // Position and unit tangent at a distance (clamped).
    bool getPosTan(float distance, Point* position, Point* tangent) const;
    bool isClosed() const;
    // Moves to the next contour; false when there is none.
    bool nextContour();

private:
    struct Contour {
        std::vector<Point> points;
        std::vector<float> distances;
        bool closed { false };
    };

    // Index of the last point at or before the distance, and the point there.
    size_t locate(float distance, Point* at) const;

    std::vector<Contour> m_contours;
    size_t m_current { 0 };
};

} // namespace gk
