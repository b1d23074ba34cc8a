/*
 * Translates the framework's integer-rectangle calls into calls on one shared gk canvas. Paints
 * are built afresh per call, so no colour or stroke setting carries over, whereas translation and
 * clip live in the gk canvas and affect later drawing. Images supply their own bitmap to draw
 * from. The BMP dump goes the other way: canvas to temporary image to file writer. With a null gk
 * canvas every drawing call does nothing.
 */
#include "kelm/graphics/canvas.h"

#include "gk/canvas.h"
#include "gk/patheffect.h"
#include "kelm/graphics/bmpwriter.h"
#include "kelm/graphics/timage.h"
#include "kelm/graphics/timagedata.h"

namespace kelm {

namespace {

constexpr uint32_t IndicatorRed = 0xFFFF0000;

gk::Rect toRect(const RectInt& r)
{
    // Converts position and size to edges: x 10, width 30 gives left 10, right 40. The sums are
    // made in int, so they must fit one.
    return gk::Rect::makeLTRB(float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height));
}

gk::Paint dashedRed(float on, float off)
{
    gk::Paint paint;
    paint.setColor(IndicatorRed);
    paint.setStyle(gk::Paint::Style::Stroke);
    const float intervals[] = { on, off };
    // Phase 0 makes each line begin with a full dash.
    paint.setPathEffect(gk::DashPathEffect::make(intervals, 2, 0));
    return paint;
}

} // namespace

Canvas::Canvas(gk::Canvas* canvas) : m_canvas(canvas)
{
    // This reference pairs with the unref in the destructor; copying is deleted so the two stay
    // balanced.
    if (m_canvas)
        m_canvas->ref();
}

Canvas::~Canvas()
{
    if (m_canvas)
        m_canvas->unref();
}

void Canvas::translate(int dx, int dy)
{
    if (m_canvas)
        m_canvas->translate(float(dx), float(dy));
}

void Canvas::clipRect(const RectInt& rect)
{
    if (m_canvas)
        m_canvas->clipRect(toRect(rect), false);
}

void Canvas::fillRect(const RectInt& rect, uint32_t color)
{
    if (!m_canvas)
        return;
    gk::Paint paint;
    paint.setColor(color);
    m_canvas->drawRect(toRect(rect), paint);
}

void Canvas::strokeRect(const RectInt& rect, uint32_t color)
{
    if (!m_canvas)
        return;
    gk::Paint paint;
    paint.setColor(color);
    paint.setStyle(gk::Paint::Style::Stroke);
    paint.setStrokeWidth(1);
    m_canvas->drawRect(toRect(rect), paint);
}

void Canvas::drawIndicatorRect(const RectInt& rect, float strokeWidth, float radius, float dash)
{
    if (!m_canvas)
        return;
    gk::Paint paint;
    paint.setColor(IndicatorRed);
    paint.setStyle(gk::Paint::Style::Stroke);
    // The assignment replaces the whole paint, so the stroke width has to be set after it.
    if (dash > 0)
        paint = dashedRed(dash, dash);
    if (strokeWidth >= 0)
        paint.setStrokeWidth(strokeWidth);
    if (radius > 0)
        m_canvas->drawRoundRect(toRect(rect), radius, radius, paint);
    else
        m_canvas->drawRect(toRect(rect), paint);
}

void Canvas::drawIndicatorHatch(const RectInt& rect)
{
    if (!m_canvas)
        return;
    gk::Paint paint = dashedRed(2, 8);
    const float top = float(rect.y), bottom = float(rect.y + rect.height);
    // The bottom edge is excluded: top 10 and height 20 give lines at 10, 18 and 26. A height of
    // zero or less draws none.
    for (float y = top; y < bottom; y += 8)
        m_canvas->drawLine(float(rect.x), y, float(rect.x + rect.width), y, paint);
}

void Canvas::drawImage(tImage& image, const RectInt& dst, int filterLevel)
{
    if (!m_canvas)
        return;
    const timagedata* data = image.getImageData();
    // Testing the size first means an image without dimensions returns before its bitmap is asked
    // for.
    if (data->width <= 0 || data->height <= 0)
        return;
    gk::Bitmap* bitmap = image.getBitmap();
    if (!bitmap)
        return;
    gk::Rect src = gk::Rect::makeWH(float(data->width), float(data->height));
    if (filterLevel == 0) {
        m_canvas->drawBitmapRect(*bitmap, &src, toRect(dst), nullptr);
        return;
    }
    gk::Paint paint;
    // Only the two low bits count: level 5 acts as quality 1, and level 4 as quality 0 but still
    // with a paint.
    paint.setFilterQuality(filterLevel & 3);
    m_canvas->drawBitmapRect(*bitmap, &src, toRect(dst), &paint);
}

void Canvas::drawImageNine(tImage& image, const int32_t centre[4], const RectInt& dst)
{
    gk::Bitmap* bitmap = image.getBitmap();
    if (!m_canvas || !bitmap || !centre)
        return;
    // The centre is given as edges, not position and size: {10, 10, 20, 20} is a 10 by 10 area.
    m_canvas->drawBitmapNine(*bitmap, gk::IRect::makeLTRB(centre[0], centre[1], centre[2], centre[3]), toRect(dst));
}

bool Canvas::saveToBmpFile(Canvas& canvas, const char16_t* path)
{
    if (!canvas.m_canvas)
        return false;
    tImage* image = tImage::createFromCanvas(canvas);
    if (!image)
        return false;
    // The reference is held until the file is written, since the bitmap pointer comes from the
    // image and must not be used after release.
    image->addRef();
    gk::Bitmap* bitmap = image->getBitmap();
    bool written = bitmap && writeBitmapToBmpFile(*bitmap, path);
    image->release();
    return written;
}

} // namespace kelm
