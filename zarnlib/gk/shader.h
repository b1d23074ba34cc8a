#pragma once
// Sources other than a plain colour: linear, radial and sweep gradients and
// bitmaps. Immutable once shared, apart from the local matrix set while it
// is being built.
//
// Gradients interpolate unpremultiplied colours between their stops; a
// gradient whose geometry collapses (start = end, radius 0) draws its last
// colour.

#include <vector>
#include "gk/bitmap.h"
#include "gk/color.h"
#include "gk/matrix.h"
#include "gk/refcnt.h"

struct _cairo_pattern;

namespace gk {

// Clamp pads with the edge colour or pixel; one mode for both axes.
enum class TileMode { Clamp, Repeat, Mirror };

class Shader : public RefCnt {
public:
    // positions may be null (evenly spaced); count at least 1.
    static Ref<Shader> makeLinear(const Point points[2], const Color colors[], const float positions[], int count,
                                  TileMode mode = TileMode::Clamp);
    static Ref<Shader> makeRadial(const Point& center, float radius, const Color colors[], const float positions[],
                                  int count, TileMode mode = TileMode::Clamp);
    // 0 degrees at +x, growing clockwise on screen.
    static Ref<Shader> makeSweep(float cx, float cy, const Color colors[], const float positions[], int count);
    // Anchored at the user-space origin. When the two modes differ both axes
    // clamp (logged).
    static Ref<Shader> makeBitmap(const Bitmap& bitmap, TileMode modeX, TileMode modeY,
                                  const Matrix* localMatrix = nullptr);

    // Maps the shader's own space into user space.
    void setLocalMatrix(const Matrix& matrix) { m_localMatrix = matrix; }
    const Matrix& getLocalMatrix() const { return m_localMatrix; }

    // For the kit's drawing: a Cairo pattern in user space (caller destroys
    // it) for a device transform `ctm`, covering at least the device pixels
    // in deviceBounds; null when it cannot be made.
    virtual _cairo_pattern* createPattern(const Matrix& ctm, const IRect& deviceBounds,
                                          int filterQuality) const = 0;

private:
    Matrix m_localMatrix;
};

} // namespace gk
