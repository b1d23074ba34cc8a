#pragma once
// 3x3 transform, affine in use. x' = scaleX*x + skewX*y + transX,
// y' = skewY*x + scaleY*y + transY.
//
// preConcat(m) applies m to a point first, then this; postConcat(m) applies
// this first, then m (Cairo's cairo_matrix_multiply reads the other way).

#include "gk/rect.h"

struct _cairo_matrix;

namespace gk {

class Matrix {
public:
    enum { ScaleX, SkewX, TransX, SkewY, ScaleY, TransY, Persp0, Persp1, Persp2 };

    Matrix() = default;

    static Matrix makeTranslate(float dx, float dy);
    static Matrix makeScale(float sx, float sy);
    static Matrix makeRotate(float degrees);
    // a applied after b: concat(a, b) maps p to a(b(p)).
    static Matrix concat(const Matrix& a, const Matrix& b);

    void reset();
    void setTranslate(float dx, float dy);
    void setScale(float sx, float sy);
    void setScale(float sx, float sy, float px, float py);
    void setRotate(float degrees);
    void setRotate(float degrees, float px, float py);
    void setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY);

    void preConcat(const Matrix& m);
    void postConcat(const Matrix& m);
    void preTranslate(float dx, float dy);
    void postTranslate(float dx, float dy);
    void preScale(float sx, float sy);
    void postScale(float sx, float sy);
    void postScale(float sx, float sy, float px, float py);
    void preRotate(float degrees);
    void postRotate(float degrees, float px, float py);

    // False (this unchanged) when the matrix cannot be inverted.
    bool invert(Matrix* inverse) const;

    Point mapPoint(float x, float y) const;
    void mapPoints(Point dst[], const Point src[], int count) const;
    // Vectors ignore the translation.
    void mapVectors(Point dst[], const Point src[], int count) const;
    // Bounds of the four mapped corners.
    Rect mapRect(const Rect& src) const;

    float get(int index) const { return m_m[index]; }
    void set(int index, float value) { m_m[index] = value; }
    float getScaleX() const { return m_m[ScaleX]; }
    float getScaleY() const { return m_m[ScaleY]; }
    float getSkewX() const { return m_m[SkewX]; }
    float getSkewY() const { return m_m[SkewY]; }
    float getTranslateX() const { return m_m[TransX]; }
    float getTranslateY() const { return m_m[TransY]; }
    bool isIdentity() const;
    // Only translation and scale (axis-aligned rectangles stay rectangles).
    bool isScaleTranslate() const { return m_m[SkewX] == 0 && m_m[SkewY] == 0; }

    void toCairo(_cairo_matrix* out) const;
    static Matrix fromCairo(const _cairo_matrix& in);

    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }

private:
    float m_m[9] { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
};

} // namespace gk
