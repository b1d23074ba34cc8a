/*
 * Builds, combines, inverts and applies row-major 3x3 transforms, and converts them to and from
 * cairo's affine form. The translate, scale and rotate setters end in setAll(), and the pre and
 * post calls end in concat(), differing in argument order alone. mapRect() and mapPoints() work
 * through mapPoint(), which divides by the bottom row's result. mapVectors() and toCairo() read
 * the top two rows alone, so a perspective row has no effect there.
 */
#include "gk/matrix.h"

#include <cairo.h>
#include <cmath>

namespace gk {

namespace {
constexpr double DegreesToRadians = M_PI / 180.0;

// Sine and cosine with exact values at multiples of 90 degrees.
void sinCos(float degrees, float* s, float* c)
{
    double radians = degrees * DegreesToRadians;
    double sv = std::sin(radians), cv = std::cos(radians);
    // The cosine of 90 degrees comes out near 6e-17, not 0. Snapping gives exact zeros, which
    // isScaleTranslate() and operator== need because they compare without tolerance.
    if (std::fabs(sv) < 1e-7)
        sv = 0;
    if (std::fabs(cv) < 1e-7)
        cv = 0;
    *s = float(sv);
    *c = float(cv);
}
} // namespace

Matrix Matrix::makeTranslate(float dx, float dy)
{
    Matrix m;
    m.setTranslate(dx, dy);
    return m;
}

Matrix Matrix::makeScale(float sx, float sy)
{
    Matrix m;
    m.setScale(sx, sy);
    return m;
}

Matrix Matrix::makeRotate(float degrees)
{
    Matrix m;
    m.setRotate(degrees);
    return m;
}

Matrix Matrix::concat(const Matrix& a, const Matrix& b)
{
    Matrix r;
    const float* x = a.m_m;
    const float* y = b.m_m;
    // Row of a times column of b. For a = scale 2 and b = translate (10, 0), the x translation is
    // 2 * 10 = 20, so x = 1 maps to 22: moved first, then scaled.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_m[row * 3 + col] = x[row * 3] * y[col] + x[row * 3 + 1] * y[3 + col] + x[row * 3 + 2] * y[6 + col];
    return r;
}

void Matrix::reset() { *this = Matrix(); }

void Matrix::setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY)
{
    *this = Matrix();
    m_m[ScaleX] = scaleX;
    m_m[SkewX] = skewX;
    m_m[TransX] = transX;
    m_m[SkewY] = skewY;
    m_m[ScaleY] = scaleY;
    m_m[TransY] = transY;
}

void Matrix::setTranslate(float dx, float dy) { setAll(1, 0, dx, 0, 1, dy); }

void Matrix::setScale(float sx, float sy) { setAll(sx, 0, 0, 0, sy, 0); }

// The translation keeps the pivot in place: sx = 2 and px = 10 give -10, so x = 10 maps to 20 - 10
// = 10.
void Matrix::setScale(float sx, float sy, float px, float py) { setAll(sx, 0, px - sx * px, 0, sy, py - sy * py); }

void Matrix::setRotate(float degrees) { setRotate(degrees, 0, 0); }

void Matrix::setRotate(float degrees, float px, float py)
{
    float s, c;
    sinCos(degrees, &s, &c);
    // Positive angles turn +x towards +y: clockwise on screen.
    setAll(c, -s, px - c * px + s * py, s, c, py - s * px - c * py);
}

void Matrix::preConcat(const Matrix& m) { *this = concat(*this, m); }

void Matrix::postConcat(const Matrix& m) { *this = concat(m, *this); }

void Matrix::preTranslate(float dx, float dy) { preConcat(makeTranslate(dx, dy)); }

void Matrix::postTranslate(float dx, float dy) { postConcat(makeTranslate(dx, dy)); }

void Matrix::preScale(float sx, float sy) { preConcat(makeScale(sx, sy)); }

void Matrix::postScale(float sx, float sy) { postConcat(makeScale(sx, sy)); }

void Matrix::postScale(float sx, float sy, float px, float py)
{
    Matrix m;
    m.setScale(sx, sy, px, py);
    postConcat(m);
}

void Matrix::preRotate(float degrees) { preConcat(makeRotate(degrees)); }

void Matrix::postRotate(float degrees, float px, float py)
{
    Matrix m;
    m.setRotate(degrees, px, py);
    postConcat(m);
}

bool Matrix::invert(Matrix* inverse) const
{
    const float* m = m_m;
    double det = double(m[0]) * (double(m[4]) * m[8] - double(m[5]) * m[7])
        - double(m[1]) * (double(m[3]) * m[8] - double(m[5]) * m[6])
        + double(m[2]) * (double(m[3]) * m[7] - double(m[4]) * m[6]);
    // Rejects NaN and infinity as well as near-zero determinants: a scale of 1e-7 on both axes
    // gives 1e-14, so *inverse is left unwritten.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    double inv = 1.0 / det;
    // The result is finished in r before the write, so inverse may point at this matrix.
    Matrix r;
    r.m_m[0] = float((double(m[4]) * m[8] - double(m[5]) * m[7]) * inv);
    r.m_m[1] = float((double(m[2]) * m[7] - double(m[1]) * m[8]) * inv);
    r.m_m[2] = float((double(m[1]) * m[5] - double(m[2]) * m[4]) * inv);
    r.m_m[3] = float((double(m[5]) * m[6] - double(m[3]) * m[8]) * inv);
    r.m_m[4] = float((double(m[0]) * m[8] - double(m[2]) * m[6]) * inv);
    r.m_m[5] = float((double(m[2]) * m[3] - double(m[0]) * m[5]) * inv);
    r.m_m[6] = float((double(m[3]) * m[7] - double(m[4]) * m[6]) * inv);
    r.m_m[7] = float((double(m[1]) * m[6] - double(m[0]) * m[7]) * inv);
    r.m_m[8] = float((double(m[0]) * m[4] - double(m[1]) * m[3]) * inv);
    if (inverse)
        *inverse = r;
    return true;
}

Point Matrix::mapPoint(float x, float y) const
{
    const float* m = m_m;
    float px = m[0] * x + m[1] * y + m[2];
    float py = m[3] * x + m[4] * y + m[5];
    float w = m[6] * x + m[7] * y + m[8];
    // Affine matrices give w = 1 and skip the division; w = 0 is left undivided to avoid
    // infinities.
    if (w != 1 && w != 0) {
        px /= w;
        py /= w;
    }
    return { px, py };
}

void Matrix::mapPoints(Point dst[], const Point src[], int count) const
{
    // mapPoint() returns a copy before dst is written, so dst may equal src; mapRect() and
    // Path::transform() rely on that.
    for (int i = 0; i < count; ++i)
        dst[i] = mapPoint(src[i].x, src[i].y);
}

void Matrix::mapVectors(Point dst[], const Point src[], int count) const
{
    for (int i = 0; i < count; ++i) {
        Point v = src[i];
        dst[i] = { m_m[0] * v.x + m_m[1] * v.y, m_m[3] * v.x + m_m[4] * v.y };
    }
}

Rect Matrix::mapRect(const Rect& src) const
{
    // All four corners are needed because rotation moves the extremes: a rectangle from (0, 0) to
    // (10, 20) turned by 90 degrees spans x -20..0 and y 0..10.
    Point corners[4] = { { src.l, src.t }, { src.r, src.t }, { src.r, src.b }, { src.l, src.b } };
    mapPoints(corners, corners, 4);
    return Rect::makeBounds(corners, 4);
}

bool Matrix::isIdentity() const { return *this == Matrix(); }

void Matrix::toCairo(_cairo_matrix* out) const
{
    // cairo takes its numbers column by column, so skewY comes before skewX.
    cairo_matrix_init(out, m_m[ScaleX], m_m[SkewY], m_m[SkewX], m_m[ScaleY], m_m[TransX], m_m[TransY]);
}

Matrix Matrix::fromCairo(const _cairo_matrix& in)
{
    Matrix m;
    m.setAll(float(in.xx), float(in.xy), float(in.x0), float(in.yx), float(in.yy), float(in.y0));
    return m;
}

bool Matrix::operator==(const Matrix& o) const
{
    for (int i = 0; i < 9; ++i)
        if (m_m[i] != o.m_m[i])
            return false;
    return true;
}

} // namespace gk
