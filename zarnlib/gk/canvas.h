#pragma once
// Draws onto a bitmap through Cairo with the kit's rules: a save and layer
// stack of our own, hairlines for stroke width 0, the kit's unbounded-mode
// rule (pixels outside the shape stay as they were), colour filters before
// coverage, padded edges for scaled bitmaps, analytic blurred rectangles.
// UI thread only.

#include <functional>
#include <vector>
#include "gk/bitmap.h"
#include "gk/matrix.h"
#include "gk/paint.h"
#include "gk/path.h"
#include "gk/rect.h"
#include "gk/refcnt.h"

struct _cairo;

namespace gk {

class Canvas : public RefCnt {
public:
    // Draws into the bitmap's pixels; a bitmap without pixels gives a canvas
    // that draws nothing (isValid() false).
    explicit Canvas(const Bitmap& bitmap);
    ~Canvas() override;

    const Bitmap& deviceBitmap() const { return m_bitmap; }
    bool isValid() const { return m_cr != nullptr; }
    // Finishes pending drawing so the pixels can be read.
    void flush();

    // The stack starts with one entry, which cannot be restored.
    int save();
    // A layer is drawn back on restore, clipped to bounds, with the paint's
    // alpha, colour filter and blend mode. Answers the count before saving.
    int saveLayer(const Rect* bounds, const Paint* paint);
    int saveLayerAlpha(const Rect* bounds, unsigned alpha);
    void restore();
    void restoreToCount(int count);
    int getSaveCount() const { return int(m_stack.size()); }

    void translate(float dx, float dy);
    void scale(float sx, float sy);
    void rotate(float degrees);
    void rotate(float degrees, float px, float py);
    // The matrix applies to points first, then the current one.
    // A matrix that cannot be inverted (a scale to 0) makes the canvas draw
    // nothing until the next restore.
    void concat(const Matrix& matrix);
    void setMatrix(const Matrix& matrix);
    void resetMatrix() { setMatrix(Matrix()); }
    Matrix getTotalMatrix() const;

    void clipRect(const Rect& rect, bool antiAlias = false);
    void clipPath(const Path& path, bool antiAlias = false);
    // In user space; false when the clip is empty.
    bool getClipBounds(Rect* bounds) const;
    bool getDeviceClipBounds(IRect* bounds) const;

    // Replaces the pixels inside the clip.
    void clear(Color color);
    void drawColor(Color color, BlendMode mode = BlendMode::SrcOver);
    void drawPaint(const Paint& paint);
    void drawRect(const Rect& rect, const Paint& paint);
    void drawRoundRect(const Rect& rect, float rx, float ry, const Paint& paint);
    // One radius per corner: top-left, top-right, bottom-right, bottom-left.
    void drawRRect(const Rect& rect, const float radii[4], const Paint& paint);
    void drawOval(const Rect& oval, const Paint& paint);
    void drawCircle(float cx, float cy, float radius, const Paint& paint);
    // Always stroked, whatever the paint's style.
    void drawLine(float x0, float y0, float x1, float y1, const Paint& paint);
    void drawPath(const Path& path, const Paint& paint);

    // Without a paint: no filtering, no anti-aliasing, source-over.
    void drawBitmap(const Bitmap& bitmap, float x, float y, const Paint* paint = nullptr);
    // Maps src (whole bitmap when null) onto dst. Edges pad with the edge
    // pixels of src, never with pixels beyond it.
    void drawBitmapRect(const Bitmap& bitmap, const Rect* src, const Rect& dst, const Paint* paint = nullptr);
    // Stretches the centre and the edges between the fixed corners; when dst
    // is smaller than the borders they shrink in proportion; an invalid
    // centre draws the whole bitmap scaled.
    void drawBitmapNine(const Bitmap& bitmap, const IRect& centre, const Rect& dst, const Paint* paint = nullptr);

    // UTF-16 text (length in bytes) with its baseline at y, placed at x by
    // the paint's alignment; underline and strike-through by the paint's flags.
    void drawText(const char16_t* text, size_t bytes, float x, float y, const Paint& paint);

    // For drawing code inside the kit (text): the Cairo context, and the
    // paint pipeline around a shape the function appends to the current path
    // in user space. `forceStroke` strokes whatever the style.
    _cairo* cairoContext() const { return m_cr; }
    using ShapeFunction = std::function<void(_cairo*)>;
    void drawShape(const ShapeFunction& appendShape, const Paint& paint, bool forceStroke = false);

private:
    struct SaveEntry {
        bool layer { false };
        Paint layerPaint;
    };

    void drawTextDecorations(float x, float y, float width, const Paint& paint);
    void applyMatrix(const Matrix& matrix, bool replace);
    void clipToNothing();
    void paintShape(const ShapeFunction& appendShape, const Paint& paint, bool stroke);
    // Sets the source; answers the alpha still to apply, or -1 for nothing to draw.
    double setSource(const Paint& paint, const IRect& deviceBounds);
    IRect shapeDeviceBounds(bool stroke) const;
    void setStroke(const Paint& paint);
    void drawBlurredRect(const Rect& rect, const Paint& paint, float sigma);
    void restoreLayer(const SaveEntry& entry);

    Bitmap m_bitmap;
    _cairo* m_cr { nullptr };
    std::vector<SaveEntry> m_stack;
};

} // namespace gk
