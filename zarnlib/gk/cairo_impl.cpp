/*
 * Turns the kit's blend modes, filter qualities, tile modes and matrices into Cairo's, and renders
 * patterns into images where a colour filter needs pixels to work on. rasterisePattern paints a
 * source into an image of the wanted device area, lets filterSurface change it and hands the image
 * to devicePattern, which places it back over the same device pixels.
 */
#include "gk/cairo_impl.h"

#include "gk/colorfilter.h"
#include "zarn_common/mlog.h"

namespace gk {

cairo_operator_t toCairoOperator(BlendMode mode, bool* unbounded)
{
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (mode) {
    case BlendMode::Clear: op = CAIRO_OPERATOR_CLEAR; break;
    case BlendMode::Src: op = CAIRO_OPERATOR_SOURCE; break;
    case BlendMode::Dst: op = CAIRO_OPERATOR_DEST; break;
    case BlendMode::SrcOver: op = CAIRO_OPERATOR_OVER; break;
    case BlendMode::DstOver: op = CAIRO_OPERATOR_DEST_OVER; break;
    case BlendMode::SrcIn: op = CAIRO_OPERATOR_IN; break;
    case BlendMode::DstIn: op = CAIRO_OPERATOR_DEST_IN; break;
    case BlendMode::SrcOut: op = CAIRO_OPERATOR_OUT; break;
    case BlendMode::DstOut: op = CAIRO_OPERATOR_DEST_OUT; break;
    case BlendMode::SrcATop: op = CAIRO_OPERATOR_ATOP; break;
    case BlendMode::DstATop: op = CAIRO_OPERATOR_DEST_ATOP; break;
    case BlendMode::Xor: op = CAIRO_OPERATOR_XOR; break;
    case BlendMode::Plus: op = CAIRO_OPERATOR_ADD; break;
    case BlendMode::Modulate: op = CAIRO_OPERATOR_MULTIPLY; break;
    case BlendMode::Screen: op = CAIRO_OPERATOR_SCREEN; break;
    }
    // Callers that do not need to tell these operators apart pass null, as restoreLayer does.
    if (unbounded)
        *unbounded = op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN
            || op == CAIRO_OPERATOR_DEST_ATOP;
    return op;
}

cairo_filter_t toCairoFilter(int filterQuality)
{
    // The mask keeps the value in 0 to 3: a quality of 5 counts as 1, bilinear.
    switch (filterQuality & 3) {
    case 0: return CAIRO_FILTER_NEAREST;
    case 1: return CAIRO_FILTER_BILINEAR;
    case 2: return CAIRO_FILTER_GOOD;
    default: return CAIRO_FILTER_BEST;
    }
}

cairo_extend_t toCairoExtend(TileMode mode)
{
    switch (mode) {
    case TileMode::Repeat: return CAIRO_EXTEND_REPEAT;
    case TileMode::Mirror: return CAIRO_EXTEND_REFLECT;
    case TileMode::Clamp: break;
    }
    return CAIRO_EXTEND_PAD;
}

void setPatternMatrix(cairo_pattern_t* pattern, const Matrix& patternToUser)
{
    Matrix userToPattern;
    // A matrix without an inverse leaves the pattern's own matrix as it was. If pattern to user is
    // a scale by 2, Cairo gets 0.5: user x 10 reads pattern x 5.
    if (!patternToUser.invert(&userToPattern))
        return;
    cairo_matrix_t m;
    userToPattern.toCairo(&m);
    cairo_pattern_set_matrix(pattern, &m);
}

void filterSurface(cairo_surface_t* surface, const ColorFilter& filter)
{
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    if (!data)
        return;
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Rows start stride bytes apart, but only width pixels are filtered in each. The cast needs a
    // format of 32 bits per pixel.
    for (int y = 0; y < height; ++y)
        filter.filterPixels(reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)), width);
    cairo_surface_mark_dirty(surface);
}

cairo_pattern_t* rasterisePattern(cairo_pattern_t* source, const Matrix& ctm, const IRect& bounds,
                                  const ColorFilter* filter, double alpha)
{
    if (bounds.isEmpty())
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.width(), bounds.height());
    cairo_t* cr = cairo_create(surface);
    // The shift is set before the user transform, so it applies last, in device pixels: with
    // bounds.l at 100, device x 130 lands on image x 30.
    cairo_translate(cr, -bounds.l, -bounds.t);
    cairo_matrix_t m;
    ctm.toCairo(&m);
    cairo_transform(cr, &m);
    cairo_set_source(cr, source);
    // Alpha goes in before the filter runs, so the filter sees faded pixels, just as setSource
    // filters a plain colour with its alpha in it.
    cairo_paint_with_alpha(cr, alpha);
    cairo_destroy(cr);
    // Cairo objects in an error state ignore drawing calls, so one check at the end covers a
    // surface that could not be made.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    if (filter)
        filterSurface(surface, *filter);
    cairo_pattern_t* pattern = devicePattern(surface, ctm, bounds);
    // Image pixels and device pixels match one to one, so no smoothing is wanted.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

cairo_pattern_t* devicePattern(cairo_surface_t* surface, const Matrix& ctm, const IRect& bounds)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // The pattern holds its own reference, so this drops only the caller's.
    cairo_surface_destroy(surface);
    // Pattern pixel (0, 0) is device pixel (bounds.l, bounds.t).
    Matrix patternToUser;
    ctm.invert(&patternToUser);
    // The shift applies before the inverse transform: with a scale of 2 and bounds.l at 100, image
    // x 0 becomes device x 100, which is user x 50.
    patternToUser.preTranslate(float(bounds.l), float(bounds.t));
    setPatternMatrix(pattern, patternToUser);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return pattern;
}

} // namespace gk
