#pragma once
// Helpers shared by the kit's sources; includes Cairo, so never included
// from outside zarnlib/gk.

#include <cairo.h>
#include "gk/color.h"
#include "gk/matrix.h"
#include "gk/rect.h"
#include "gk/shader.h"

namespace gk {

class ColorFilter;

constexpr const char* LogTag = "gk.canvas..";

// The Cairo operator of a blend mode. Modulate becomes MULTIPLY, which agrees
// with it on opaque pixels only. *unbounded is set for the operators that
// Cairo applies outside the drawn shape too.
cairo_operator_t toCairoOperator(BlendMode mode, bool* unbounded);
cairo_filter_t toCairoFilter(int filterQuality);
cairo_extend_t toCairoExtend(TileMode mode);

// The pattern maps user space to its own space; cairo wants that direction.
void setPatternMatrix(cairo_pattern_t* pattern, const Matrix& patternToUser);

// Paints `source` (a user-space pattern for transform ctm) into a new image
// over the device pixels of `bounds`, filters every pixel, multiplies by
// alpha, and answers a user-space pattern of the result (caller destroys).
cairo_pattern_t* rasterisePattern(cairo_pattern_t* source, const Matrix& ctm, const IRect& bounds,
                                  const ColorFilter* filter, double alpha);

// A user-space pattern over an image of the device pixels in `bounds`;
// takes over the caller's reference on the surface.
cairo_pattern_t* devicePattern(cairo_surface_t* surface, const Matrix& ctm, const IRect& bounds);

// Filters the pixels of an image surface in place (flush and mark dirty).
void filterSurface(cairo_surface_t* surface, const ColorFilter& filter);

// Logs a message once per call site.
#define GK_LOG_ONCE(...)                  \
    do {                                  \
        static bool logged = false;       \
        if (!logged) {                    \
            logged = true;                \
            MLOG_E(LogTag, __VA_ARGS__);  \
        }                                 \
    } while (0)

} // namespace gk
