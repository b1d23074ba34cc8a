/*
 * Draws shapes, bitmaps and layers into a bitmap through one Cairo context. A shape call hands a
 * path-building function to drawShape, which has paintShape fill it, stroke it or both; paintShape
 * asks setSource for the colour or pattern and then picks the Cairo call that fits the blend mode
 * and alpha. Bitmaps become rectangles filled by a bitmap shader, and blurred rectangles go
 * through a computed mask instead. The entries of m_stack run in step with Cairo's saved states,
 * so both are pushed and popped together. Without a usable surface m_cr is not set and drawing
 * calls do nothing.
 */
#include "gk/canvas.h"

#include <cmath>
#include <cstring>
#include "gk/cairo_impl.h"
#include "zarn_common/mlog.h"

namespace gk {

namespace {

// Aliased edges take the pixels whose centres they cover. An edge exactly on
// a centre (a width-1 stroke or a hairline on integer coordinates) goes to
// the pixel right of and below it, as the kit rounds; Cairo's rule would take
// the one before, so the geometry moves by 1/64 device pixel.
void nudgeAliasedEdges(cairo_t* cr)
{
    // At a scale of 2, 1/64 device pixel is 1/128 user unit; the conversion also turns the shift
    // to suit a rotation.
    double dx = 1.0 / 64, dy = 1.0 / 64;
    cairo_device_to_user_distance(cr, &dx, &dy);
    cairo_translate(cr, dx, dy);
}

} // namespace

Canvas::Canvas(const Bitmap& bitmap) : m_bitmap(bitmap)
{
    m_stack.push_back({});
    cairo_surface_t* surface = bitmap.cairoSurface();
    if (!surface) {
        MLOG_E(LogTag, "canvas over a bitmap without pixels,%dx%d", bitmap.width(), bitmap.height());
        return;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        MLOG_E(LogTag, "cairo_create failed:%s", cairo_status_to_string(cairo_status(cr)));
        cairo_destroy(cr);
        return;
    }
    m_cr = cr;
}

Canvas::~Canvas()
{
    if (!m_cr)
        return;
    // Layers left open are composed now; destroying the context would lose what was drawn in them.
    restoreToCount(1);
    cairo_destroy(m_cr);
    flush();
}

void Canvas::flush()
{
    if (cairo_surface_t* surface = m_bitmap.cairoSurface())
        cairo_surface_flush(surface);
}

int Canvas::save()
{
    // The count from before the push is answered, so passing it to restoreToCount undoes this save
    // and the ones after it.
    int count = getSaveCount();
    m_stack.push_back({});
    if (m_cr)
        cairo_save(m_cr);
    return count;
}

int Canvas::saveLayer(const Rect* bounds, const Paint* paint)
{
    int count = getSaveCount();
    SaveEntry entry;
    entry.layer = true;
    if (paint)
        entry.layerPaint = *paint;
    m_stack.push_back(entry);
    if (!m_cr)
        return count;
    // The state is saved before the clip, so the cairo_restore in restoreLayer also takes the clip
    // away. Save, clip and push group are undone there as pop group, then restore.
    cairo_save(m_cr);
    if (bounds) {
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, bounds->l, bounds->t, bounds->width(), bounds->height());
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        cairo_clip(m_cr);
    }
    cairo_push_group_with_content(m_cr, CAIRO_CONTENT_COLOR_ALPHA);
    return count;
}

int Canvas::saveLayerAlpha(const Rect* bounds, unsigned alpha)
{
    Paint paint;
    // The alpha is out of 255 and fades the finished layer as a whole: overlapping opaque shapes
    // inside do not show through one another, as they would if each were faded on its own.
    paint.setAlpha(alpha);
    return saveLayer(bounds, &paint);
}

void Canvas::restore()
{
    if (m_stack.size() <= 1) {
        MLOG_E(LogTag, "restore without a save");
        return;
    }
    SaveEntry entry = m_stack.back();
    m_stack.pop_back();
    // The entry is popped even without a context, so save counts still balance.
    if (!m_cr)
        return;
    if (entry.layer)
        restoreLayer(entry);
    else
        cairo_restore(m_cr);
}

void Canvas::restoreLayer(const SaveEntry& entry)
{
    // The clip to the layer bounds is still in force: unbounded modes touch
    // nothing outside them.
    cairo_pattern_t* layer = cairo_pop_group(m_cr);
    const Paint& paint = entry.layerPaint;
    // The filter runs on the group's own pixels before alpha and blending.
    // cairo_pattern_get_surface only lends the surface, so it is not destroyed here.
    if (ColorFilter* filter = paint.getColorFilter()) {
        cairo_surface_t* surface = nullptr;
        if (cairo_pattern_get_surface(layer, &surface) == CAIRO_STATUS_SUCCESS
            && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
            filterSurface(surface, *filter);
    }
    cairo_set_source(m_cr, layer);
    cairo_set_operator(m_cr, toCairoOperator(paint.getBlendMode(), nullptr));
    cairo_paint_with_alpha(m_cr, paint.getAlpha() / 255.0);
    cairo_pattern_destroy(layer);
    cairo_restore(m_cr);
}

void Canvas::restoreToCount(int count)
{
    // Counts below 1 are raised to 1, since restore refuses to pop the bottom entry and the loop
    // would not end.
    while (getSaveCount() > std::max(1, count))
        restore();
}

void Canvas::translate(float dx, float dy)
{
    if (m_cr)
        cairo_translate(m_cr, dx, dy);
}

void Canvas::scale(float sx, float sy) { concat(Matrix::makeScale(sx, sy)); }

void Canvas::rotate(float degrees) { concat(Matrix::makeRotate(degrees)); }

void Canvas::rotate(float degrees, float px, float py)
{
    Matrix m;
    m.setRotate(degrees, px, py);
    concat(m);
}

void Canvas::concat(const Matrix& matrix) { applyMatrix(matrix, false); }

void Canvas::setMatrix(const Matrix& matrix) { applyMatrix(matrix, true); }

void Canvas::applyMatrix(const Matrix& matrix, bool replace)
{
    if (!m_cr)
        return;
    if (!matrix.invert(nullptr)) {
        clipToNothing();
        return;
    }
    cairo_matrix_t m;
    matrix.toCairo(&m);
    // Points go through the new matrix first and the existing transform after it; replacing drops
    // the existing one.
    if (replace)
        cairo_set_matrix(m_cr, &m);
    else
        cairo_transform(m_cr, &m);
}

void Canvas::clipToNothing()
{
    // A transform that flattens everything (a scale to 0) draws nothing until
    // the next restore; Cairo would refuse the matrix and stop drawing for good.
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, 0, 0, 0, 0);
    cairo_clip(m_cr);
}

Matrix Canvas::getTotalMatrix() const
{
    if (!m_cr)
        return {};
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    return Matrix::fromCairo(m);
}

void Canvas::clipRect(const Rect& rect, bool antiAlias)
{
    Path path;
    path.addRect(rect);
    clipPath(path, antiAlias);
}

void Canvas::clipPath(const Path& path, bool antiAlias)
{
    if (!m_cr)
        return;
    cairo_antialias_t previous = cairo_get_antialias(m_cr);
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    cairo_new_path(m_cr);
    if (!antiAlias)
        nudgeAliasedEdges(m_cr);
    path.applyTo(m_cr);
    // Cairo turns path points into device space as they are added, so the nudge stays in the path
    // after the matrix is put back.
    cairo_set_matrix(m_cr, &matrix);
    cairo_set_antialias(m_cr, antiAlias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_clip(m_cr);
    cairo_set_antialias(m_cr, previous);
}

bool Canvas::getClipBounds(Rect* bounds) const
{
    if (!m_cr)
        return false;
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    Rect r = Rect::makeLTRB(float(x1), float(y1), float(x2), float(y2));
    if (bounds)
        *bounds = r;
    return !r.isEmpty();
}

bool Canvas::getDeviceClipBounds(IRect* bounds) const
{
    if (!m_cr)
        return false;
    cairo_save(m_cr);
    // Under the identity, Cairo reports the extents in device pixels. roundOut then takes whole
    // pixels: 2.3 to 7.1 becomes 2 to 8.
    cairo_identity_matrix(m_cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    cairo_restore(m_cr);
    IRect r = Rect::makeLTRB(float(x1), float(y1), float(x2), float(y2)).roundOut();
    if (bounds)
        *bounds = r;
    return !r.isEmpty();
}

void Canvas::clear(Color color)
{
    if (!m_cr)
        return;
    cairo_save(m_cr);
    // SOURCE replaces the old pixels, alpha included, so a transparent colour erases. The current
    // clip still limits it.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(m_cr, colorGetR(color) / 255.0, colorGetG(color) / 255.0, colorGetB(color) / 255.0,
                          colorGetA(color) / 255.0);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void Canvas::drawColor(Color color, BlendMode mode)
{
    Paint paint;
    paint.setColor(color);
    paint.setBlendMode(mode);
    drawPaint(paint);
}

void Canvas::drawPaint(const Paint& paint)
{
    Paint fill = paint;
    fill.setStyle(Paint::Style::Fill);
    fill.setMaskFilter(nullptr);
    drawShape(
        [](cairo_t* cr) {
            // The extents are asked for inside the shape function, under the matrix paintShape has
            // set by then, so the rectangle covers the clip under rotation and the aliasing nudge
            // too.
            double x1, y1, x2, y2;
            cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
            cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
        },
        fill);
}

void Canvas::drawRect(const Rect& rect, const Paint& paint)
{
    if (BlurMaskFilter* blur = dynamic_cast<BlurMaskFilter*>(paint.getMaskFilter())) {
        drawBlurredRect(rect, paint, blur->sigma());
        return;
    }
    drawShape([&rect](cairo_t* cr) { cairo_rectangle(cr, rect.l, rect.t, rect.width(), rect.height()); }, paint);
}

void Canvas::drawRoundRect(const Rect& rect, float rx, float ry, const Paint& paint)
{
    Path path;
    path.addRoundRect(rect, rx, ry);
    drawPath(path, paint);
}

void Canvas::drawRRect(const Rect& rect, const float radii[4], const Paint& paint)
{
    Path path;
    path.addRoundRect(rect, radii);
    drawPath(path, paint);
}

void Canvas::drawOval(const Rect& oval, const Paint& paint)
{
    Path path;
    path.addOval(oval);
    drawPath(path, paint);
}

void Canvas::drawCircle(float cx, float cy, float radius, const Paint& paint)
{
    drawOval(Rect::makeLTRB(cx - radius, cy - radius, cx + radius, cy + radius), paint);
}

void Canvas::drawLine(float x0, float y0, float x1, float y1, const Paint& paint)
{
    // A line has no inside, so the stroke is forced whatever the paint's style.
    drawShape(
        [=](cairo_t* cr) {
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
        },
        paint, true);
}

void Canvas::drawPath(const Path& path, const Paint& paint)
{
    drawShape([&path](cairo_t* cr) { path.applyTo(cr); }, paint);
}

void Canvas::drawShape(const ShapeFunction& appendShape, const Paint& paint, bool forceStroke)
{
    if (!m_cr)
        return;
    if (paint.getMaskFilter())
        GK_LOG_ONCE("blur mask filter on a shape other than a rectangle: drawn sharp");
    // A style that is neither Fill nor Stroke gets both, fill first, so the stroke lies on top.
    // paintShape discards its path, so the shape is appended afresh for each.
    bool fill = !forceStroke && paint.getStyle() != Paint::Style::Stroke;
    bool stroke = forceStroke || paint.getStyle() != Paint::Style::Fill;
    if (fill)
        paintShape(appendShape, paint, false);
    if (stroke)
        paintShape(appendShape, paint, true);
}

void Canvas::paintShape(const ShapeFunction& appendShape, const Paint& paint, bool stroke)
{
    cairo_t* cr = m_cr;
    cairo_save(cr);
    cairo_new_path(cr);
    bool unbounded = false;
    cairo_operator_t op = toCairoOperator(paint.getBlendMode(), &unbounded);
    cairo_set_antialias(cr, paint.isAntiAlias() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    if (stroke)
        setStroke(paint);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    if (!paint.isAntiAlias())
        nudgeAliasedEdges(cr);
    appendShape(cr);
    // Source, line width and extents must see the caller's matrix, so the nudge is undone once the
    // path is built.
    cairo_set_matrix(cr, &matrix);
    IRect bounds = paint.getShader() ? shapeDeviceBounds(stroke) : IRect {};
    double alpha = setSource(paint, bounds);
    if (alpha >= 0) {
        cairo_set_operator(cr, op);
        // Direct drawing is for full alpha and bounded operators: cairo_fill and cairo_stroke take
        // no alpha, and an unbounded operator would also change pixels outside the shape.
        if (!unbounded && alpha >= 1) {
            stroke ? cairo_stroke(cr) : cairo_fill(cr);
        } else if (!stroke) {
            // The kit's rule for every mode: dst' = dst(1 - coverage) + blend * coverage,
            // which is what Cairo does with the shape as the clip.
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
        } else if (!unbounded) {
            // The stroke goes into a group at full strength, and the group is then painted once
            // at, say, 0.5. Popping the group also brings back the operator set before it.
            cairo_push_group(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_stroke(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        } else {
            // Cairo cannot clip to a stroke's coverage: its bounds stand in.
            double x1, y1, x2, y2;
            cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
            cairo_new_path(cr);
            cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
    }
    // The path is not part of what cairo_save keeps, so what is left of it has to be dropped here.
    cairo_new_path(cr);
    cairo_restore(cr);
}

void Canvas::setStroke(const Paint& paint)
{
    cairo_t* cr = m_cr;
    double width = paint.getStrokeWidth();
    if (width == 0) {
        // Cairo draws nothing at width 0; the kit's hairline is one device pixel.
        double dx = 1, dy = 0;
        // At a scale of 4, one device pixel is 0.25 user units; a line width of 0.25 then covers
        // one pixel again.
        cairo_device_to_user_distance(cr, &dx, &dy);
        width = std::hypot(dx, dy);
    }
    cairo_set_line_width(cr, width);
    static const cairo_line_cap_t caps[] = { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
    static const cairo_line_join_t joins[] = { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL };
    cairo_set_line_cap(cr, caps[int(paint.getStrokeCap())]);
    cairo_set_line_join(cr, joins[int(paint.getStrokeJoin())]);
    cairo_set_miter_limit(cr, paint.getStrokeMiter());
    if (PathEffect* effect = paint.getPathEffect()) {
        if (DashPathEffect* dash = dynamic_cast<DashPathEffect*>(effect))
            cairo_set_dash(cr, dash->intervals().data(), int(dash->intervals().size()), dash->phase());
        else
            GK_LOG_ONCE("path effect other than a dash ignored");
    }
}

IRect Canvas::shapeDeviceBounds(bool stroke) const
{
    double x1, y1, x2, y2;
    if (stroke)
        cairo_stroke_extents(m_cr, &x1, &y1, &x2, &y2);
    else
        cairo_path_extents(m_cr, &x1, &y1, &x2, &y2);
    IRect bounds = getTotalMatrix().mapRect(Rect::makeLTRB(float(x1), float(y1), float(x2), float(y2))).roundOut();
    // Anti-aliased edges reach one pixel further.
    bounds = IRect::makeLTRB(bounds.l - 1, bounds.t - 1, bounds.r + 1, bounds.b + 1);
    IRect clip;
    // Empty means nothing is visible: setSource answers it with -1 and paintShape skips the
    // drawing. With a clip from 0 to 100, a shape from 90.5 to 300 gives 89 to 100.
    if (!getDeviceClipBounds(&clip) || !bounds.intersect(clip))
        return {};
    return bounds;
}

double Canvas::setSource(const Paint& paint, const IRect& deviceBounds)
{
    Shader* shader = paint.getShader();
    ColorFilter* filter = paint.getColorFilter();
    if (!shader) {
        // Colour filters work on premultiplied words while Cairo wants unpremultiplied parts,
        // hence the way there and back. The colour's alpha is inside the source, so the factor
        // returned is 1.
        PMColor c = premul(paint.getColor());
        if (filter)
            c = filter->filterColor(c);
        Color u = unpremul(c);
        cairo_set_source_rgba(m_cr, colorGetR(u) / 255.0, colorGetG(u) / 255.0, colorGetB(u) / 255.0,
                              colorGetA(u) / 255.0);
        return 1;
    }
    if (deviceBounds.isEmpty())
        return -1;
    Matrix ctm = getTotalMatrix();
    cairo_pattern_t* pattern = shader->createPattern(ctm, deviceBounds, paint.getFilterQuality());
    if (!pattern)
        return -1;
    double alpha = paint.getAlpha() / 255.0;
    if (filter) {
        // Filter before coverage: the source is rasterised, filtered, then drawn.
        cairo_pattern_t* filtered = rasterisePattern(pattern, ctm, deviceBounds, filter, alpha);
        cairo_pattern_destroy(pattern);
        if (!filtered)
            return -1;
        pattern = filtered;
        // rasterisePattern has already put the alpha in; applying it again would turn 0.5 into
        // 0.25.
        alpha = 1;
    }
    cairo_set_source(m_cr, pattern);
    cairo_pattern_destroy(pattern);
    return alpha;
}

void Canvas::drawBitmap(const Bitmap& bitmap, float x, float y, const Paint* paint)
{
    drawBitmapRect(bitmap, nullptr, Rect::makeXYWH(x, y, float(bitmap.width()), float(bitmap.height())), paint);
}

namespace {

// Copies the pixels of `area` (inside the bitmap) into a bitmap of its own, so
// that padding and filtering never reach pixels outside it.
Bitmap extractSubset(const Bitmap& bitmap, const IRect& area)
{
    Bitmap subset(area.width(), area.height(), bitmap.alphaType());
    if (!subset.allocPixels())
        return {};
    if (cairo_surface_t* s = bitmap.cairoSurface())
        cairo_surface_flush(s);
    // Rows go one by one because the row lengths differ: a subset 10 pixels wide has rows of 40
    // bytes, while those of a bitmap 100 pixels wide start at least 400 apart.
    for (int y = 0; y < area.height(); ++y)
        memcpy(subset.getPixels() + size_t(y) * subset.rowBytes(),
               bitmap.getPixels() + size_t(area.t + y) * bitmap.rowBytes() + size_t(area.l) * 4,
               size_t(area.width()) * 4);
    subset.notifyPixelsChanged();
    return subset;
}

} // namespace

void Canvas::drawBitmapRect(const Bitmap& bitmap, const Rect* src, const Rect& dstIn, const Paint* paint)
{
    if (!m_cr || bitmap.drawsNothing() || dstIn.isEmpty())
        return;
    Rect whole = Rect::make(bitmap.bounds());
    Rect s = src ? *src : whole;
    Rect dst = dstIn;
    if (src) {
        // A source reaching beyond the bitmap keeps its mapping and loses its overhang.
        Rect clipped = s;
        if (s.isEmpty() || !clipped.intersect(whole))
            return;
        // The scale comes from the unclipped source. Taking x -10 to 90 of a bitmap 100 pixels
        // wide onto 0 to 200 gives sx 2; the 10 missing pixels move the left edge to 20, and the
        // right edge stays at 200.
        float sx = dst.width() / s.width(), sy = dst.height() / s.height();
        dst = Rect::makeLTRB(dst.l + (clipped.l - s.l) * sx, dst.t + (clipped.t - s.t) * sy,
                             dst.r - (s.r - clipped.r) * sx, dst.b - (s.b - clipped.b) * sy);
        s = clipped;
    }
    Bitmap source = bitmap;
    if (!(s == whole)) {
        // The copy takes whole pixels and the fraction stays in s: x 1.5 to 3.5 copies columns 1,
        // 2 and 3, and s becomes 0.5 to 2.5.
        IRect area = s.roundOut();
        area.intersect(bitmap.bounds());
        source = extractSubset(bitmap, area);
        if (source.drawsNothing())
            return;
        s.offset(-float(area.l), -float(area.t));
    }
    // Maps bitmap pixels to user space: with s from 0.5 to 2.5 and dst from 10 to 14, x 1.5 goes
    // to 1, then 2, then 12.
    Matrix local = Matrix::makeTranslate(-s.l, -s.t);
    local.postScale(dst.width() / s.width(), dst.height() / s.height());
    local.postTranslate(dst.l, dst.t);
    Paint p = paint ? *paint : Paint();
    p.setStyle(Paint::Style::Fill);
    p.setPathEffect(nullptr);
    // With a blur left in the paint, drawRect would take its blur branch. The caller's alpha,
    // colour filter and blend mode stay in force.
    p.setMaskFilter(nullptr);
    p.setShader(Shader::makeBitmap(source, TileMode::Clamp, TileMode::Clamp, &local));
    drawRect(dst, p);
}

void Canvas::drawBitmapNine(const Bitmap& bitmap, const IRect& centre, const Rect& dst, const Paint* paint)
{
    if (!m_cr || bitmap.drawsNothing() || dst.isEmpty())
        return;
    const int w = bitmap.width(), h = bitmap.height();
    if (centre.isEmpty() || centre.l < 0 || centre.t < 0 || centre.r > w || centre.b > h) {
        drawBitmapRect(bitmap, nullptr, dst, paint);
        return;
    }
    float left = float(centre.l), right = float(w - centre.r);
    float top = float(centre.t), bottom = float(h - centre.b);
    // Margins keep their size unless they do not fit. Margins of 10 and 20 in a width of 15 get a
    // scale of 0.5, become 5 and 10, and leave the centre column no room.
    float scaleX = left + right > dst.width() ? dst.width() / (left + right) : 1;
    float scaleY = top + bottom > dst.height() ? dst.height() / (top + bottom) : 1;
    const float srcX[4] = { 0, float(centre.l), float(centre.r), float(w) };
    const float srcY[4] = { 0, float(centre.t), float(centre.b), float(h) };
    const float dstX[4] = { dst.l, dst.l + left * scaleX, dst.r - right * scaleX, dst.r };
    const float dstY[4] = { dst.t, dst.t + top * scaleY, dst.b - bottom * scaleY, dst.b };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect s = Rect::makeLTRB(srcX[col], srcY[row], srcX[col + 1], srcY[row + 1]);
            Rect d = Rect::makeLTRB(dstX[col], dstY[row], dstX[col + 1], dstY[row + 1]);
            // Cells without area are skipped, as when the centre touches the bitmap's edge.
            // drawBitmapRect copies each smaller cell out first, so smoothing at a seam takes
            // nothing from the neighbouring cell.
            if (!s.isEmpty() && !d.isEmpty())
                drawBitmapRect(bitmap, &s, d, paint);
        }
    }
}

void Canvas::drawBlurredRect(const Rect& rect, const Paint& paint, float sigma)
{
    Paint sharp = paint;
    sharp.setMaskFilter(nullptr);
    sharp.setStyle(Paint::Style::Fill);
    Matrix ctm = getTotalMatrix();
    // The mask is built from one profile per device axis, which can only describe a box whose
    // sides follow those axes.
    if (!ctm.isScaleTranslate()) {
        GK_LOG_ONCE("blurred rectangle under rotation: drawn sharp");
        drawRect(rect, sharp);
        return;
    }
    Rect device = ctm.mapRect(rect);
    // One sigma serves both axes, using the mean of the two scales: sigma 3 under scales 2 and 4
    // gives 9.
    float s = sigma * (std::fabs(ctm.getScaleX()) + std::fabs(ctm.getScaleY())) / 2;
    Rect reach = device;
    // Three sigmas outside an edge the coverage is about 0.00135, which times 255 rounds to 0.
    reach.outset(3 * s, 3 * s);
    IRect area = reach.roundOut(), clip;
    if (!getDeviceClipBounds(&clip) || !area.intersect(clip))
        return;
    // The blurred box is a product of two blurred edges: erf along x times erf along y.
    auto profile = [s](int count, int origin, float lo, float hi) {
        std::vector<float> v(static_cast<size_t>(count));
        double k = 1.0 / (s * std::sqrt(2.0));
        for (int i = 0; i < count; ++i) {
            // Coverage is taken at pixel centres. In a box much wider than the blur, a centre on
            // an edge gets 0.5 and one deep inside gets 1.
            double c = origin + i + 0.5;
            v[size_t(i)] = float(0.5 * (std::erf((c - lo) * k) - std::erf((c - hi) * k)));
        }
        return v;
    };
    std::vector<float> px = profile(area.width(), area.l, device.l, device.r);
    std::vector<float> py = profile(area.height(), area.t, device.t, device.b);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, area.width(), area.height());
    uint8_t* data = cairo_image_surface_get_data(mask);
    if (!data) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_surface_flush(mask);
    // Cairo may pad A8 rows, so the stride and not the width steps from one to the next.
    int stride = cairo_image_surface_get_stride(mask);
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    double alpha = setSource(sharp, area);
    if (alpha >= 0) {
        // The alpha from setSource is folded into the mask, since cairo_mask_surface takes none.
        // Where both profiles are 0.5 and alpha is 1, 0.25 x 255 = 63.75 is stored as 64.
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                data[size_t(y) * size_t(stride) + size_t(x)]
                    = uint8_t(std::lround(px[size_t(x)] * py[size_t(y)] * alpha * 255));
        cairo_surface_mark_dirty(mask);
        cairo_set_operator(m_cr, toCairoOperator(sharp.getBlendMode(), nullptr));
        // The mask is placed in device pixels. Cairo ties a source to the matrix in force when it
        // was set, so the source from setSource does not move with this change.
        cairo_identity_matrix(m_cr);
        cairo_mask_surface(m_cr, mask, area.l, area.t);
    }
    cairo_restore(m_cr);
    cairo_surface_destroy(mask);
}

} // namespace gk
