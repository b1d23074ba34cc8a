// Matrix order, paths and path measuring.

#include <cmath>
#include <gtest/gtest.h>
#include "gk/matrix.h"
#include "gk/path.h"
#include "gk/pathmeasure.h"

using namespace gk;

namespace {
// The tolerance absorbs float rounding, for instance from the sine and cosine of a rotation.
void expectPoint(const Point& p, float x, float y, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-4) << what;
    EXPECT_NEAR(p.y, y, 1e-4) << what;
}
} // namespace

TEST(Matrix, PreMeansFirstPostMeansLast)
{
    // A pre operation acts on the point before the existing matrix: 1 is scaled to 2 and then
    // moved to 12. The post version below moves first and scales the sum, (1 + 10) * 2 = 22.
    Matrix pre = Matrix::makeTranslate(10, 0);
    pre.preScale(2, 2);
    expectPoint(pre.mapPoint(1, 1), 12, 2, "pre-scale");
    Matrix post = Matrix::makeTranslate(10, 0);
    post.postScale(2, 2);
    expectPoint(post.mapPoint(1, 1), 22, 2, "post-scale");
    Matrix rotate;
    // A positive angle turns x towards y, which is clockwise with y pointing down: the point above
    // the pivot, (8, 2), goes to its right, (14, 8).
    rotate.setRotate(90, 8, 8);
    expectPoint(rotate.mapPoint(8, 2), 14, 8, "rotate about a point");
    Matrix scale;
    scale.setScale(2, 2, 8, 8);
    expectPoint(scale.mapPoint(6, 6), 4, 4, "scale about a point");
    // The second argument applies first: 1 * 3 + 1 = 4. The other way round x would be (1 + 1) * 3
    // = 6.
    expectPoint(Matrix::concat(Matrix::makeTranslate(1, 0), Matrix::makeScale(3, 3)).mapPoint(1, 1), 4, 3, "concat");
    Matrix around = Matrix::makeTranslate(5, 5);
    // The translation takes the origin to (5, 5), which is the pivot, so the scale must leave it
    // there.
    around.postScale(2, 2, 5, 5);
    expectPoint(around.mapPoint(0, 0), 5, 5, "post-scale about a point");
}

TEST(Matrix, MapsRectsVectorsAndInverts)
{
    Matrix m;
    m.setRotate(45);
    // The result is the upright box around the turned square. Its corners go to (1.41, 1.41),
    // (-1.41, 1.41) and (0, 2.83), so the box grows beyond the square's side of 2.
    Rect r = m.mapRect(Rect::makeLTRB(0, 0, 2, 2));
    EXPECT_NEAR(r.l, -std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(r.r, std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(r.t, 0, 1e-5);
    EXPECT_NEAR(r.b, 2 * std::sqrt(2.0f), 1e-5);

    Matrix t = Matrix::makeTranslate(7, 9);
    t.preScale(2, 3);
    Point v[1] = { { 1, 1 } };
    // Source and destination are the same array, so mapping in place has to work. Only the scale
    // applies, as a vector has no position to translate.
    t.mapVectors(v, v, 1);
    expectPoint(v[0], 2, 3, "vectors ignore translation");
    Matrix inverse;
    ASSERT_TRUE(t.invert(&inverse));
    expectPoint(inverse.mapPoint(9, 12), 1, 1, "inverse");
    // A scale of 0 flattens the plane onto a line and cannot be undone, so invert has to report
    // failure.
    EXPECT_FALSE(Matrix::makeScale(0, 1).invert(&inverse));
    EXPECT_TRUE(Matrix().isIdentity());
    EXPECT_FALSE(t.isIdentity());
}

TEST(Path, BuildsAndWalks)
{
    Path p;
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.getLastPt(), (Point { 0, 0 }));
    p.moveTo(1, 1);
    // Relative control points count from the segment's start, not from each other. The line ends
    // at (5, 1), the quad has its control at (6, 2) and ends at (5, 3), and the cubic ends at (3,
    // 5).
    p.rLineTo(4, 0);
    p.rQuadTo(1, 1, 0, 2);
    p.rCubicTo(0, 1, -1, 1, -2, 2);
    EXPECT_EQ(p.getLastPt(), (Point { 3, 5 }));
    p.close();
    EXPECT_EQ(p.getLastPt(), (Point { 1, 1 }));
    p.lineTo(0, 0); // a segment after a close starts at the contour's first point
    // The right edge of 6 comes from the quad's control point; the curve itself only reaches 5.5.
    // The bounds enclose control points and may be larger than the drawn shape.
    EXPECT_EQ(p.getBounds(), Rect::makeLTRB(0, 0, 6, 5));

    std::vector<Path::Verb> verbs;
    Path::Iter it(p);
    Point pts[4];
    for (Path::Verb v = it.next(pts); v != Path::Verb::Done; v = it.next(pts))
        verbs.push_back(v);
    using V = Path::Verb;
    // The second Move was never called for. It stands for the new contour that the line after the
    // close opens at (1, 1).
    std::vector<V> expected = { V::Move, V::Line, V::Quad, V::Cubic, V::Close, V::Move, V::Line };
    EXPECT_EQ(verbs, expected);

    Path moved;
    moved.addPath(p, Matrix::makeTranslate(10, 0));
    EXPECT_EQ(moved.getBounds(), Rect::makeLTRB(10, 0, 16, 5));
    const float radii[4] = { 1, 2, 3, 4 };
    Path rr;
    rr.addRoundRect(Rect::makeLTRB(0, 0, 10, 10), radii);
    EXPECT_EQ(rr.getBounds(), Rect::makeLTRB(0, 0, 10, 10));
}

TEST(PathMeasure, LengthsAndSegments)
{
    Path line;
    line.moveTo(0, 0);
    line.lineTo(3, 4);
    EXPECT_FLOAT_EQ(PathMeasure(line, false).getLength(), 5.0f);
    // Forcing the contour closed adds the way back to the start, another 5.
    EXPECT_FLOAT_EQ(PathMeasure(line, true).getLength(), 10.0f);

    // The factor is the usual one for drawing a quarter circle as a single cubic, so the length
    // should come close to pi * r / 2.
    const float r = 50, k = 0.5522847498f * r;
    Path quarter;
    quarter.moveTo(r, 0);
    quarter.cubicTo(r, k, k, r, 0, r);
    float quarterLength = PathMeasure(quarter, false).getLength();
    EXPECT_NEAR(quarterLength, M_PI * r / 2, M_PI * r / 2 * 0.005);

    Path circle;
    circle.addOval(Rect::makeLTRB(0, 0, 2 * r, 2 * r));
    PathMeasure measure(circle, false);
    float total = measure.getLength();
    EXPECT_NEAR(total, 2 * M_PI * r, 2 * M_PI * r * 0.005);
    EXPECT_TRUE(measure.isClosed());
    float sum = 0;
    // The last cut is the measured length itself, so the four pieces cover the contour without gap
    // or overlap and their lengths must add up to the total.
    const float cuts[] = { 0, 40, 100.5f, 200, total };
    for (int i = 0; i + 1 < 5; ++i) {
        Path piece;
        ASSERT_TRUE(measure.getSegment(cuts[i], cuts[i + 1], &piece, true));
        sum += PathMeasure(piece, false).getLength();
    }
    EXPECT_NEAR(sum, total, total * 0.001);

    Path piece;
    // The line runs in direction (0.6, 0.8), so distances 1 and 4 give a piece from (0.6, 0.8) to
    // (2.4, 3.2). A stretch of no length, as in the last check, returns false.
    EXPECT_TRUE(PathMeasure(line, false).getSegment(1, 4, &piece, true));
    EXPECT_NEAR(piece.getBounds().l, 0.6f, 1e-5);
    EXPECT_NEAR(piece.getBounds().b, 3.2f, 1e-5);
    EXPECT_FALSE(PathMeasure(line, false).getSegment(3, 3, &piece, true));

    Path two;
    two.moveTo(0, 0);
    two.lineTo(10, 0);
    two.moveTo(0, 5);
    two.lineTo(0, 12);
    PathMeasure contours(two, false);
    // A measure looks at one contour at a time: getLength gives 10, not 17, until nextContour
    // moves on to the second, and a further call returns false.
    EXPECT_FLOAT_EQ(contours.getLength(), 10);
    ASSERT_TRUE(contours.nextContour());
    EXPECT_FLOAT_EQ(contours.getLength(), 7);
    EXPECT_FALSE(contours.nextContour());
    Point pos, tan;
    // Halfway along the line the position is (1.5, 2). The tangent has length 1, so its y is 4 /
    // 5.
    ASSERT_TRUE(PathMeasure(line, false).getPosTan(2.5f, &pos, &tan));
    EXPECT_NEAR(pos.x, 1.5f, 1e-5);
    EXPECT_NEAR(tan.y, 0.8f, 1e-5);
}
