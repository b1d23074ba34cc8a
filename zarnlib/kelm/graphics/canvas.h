#pragma once
// The drawing handle every draw operation of the framework receives: one
// reference to a kit canvas, plus the framework's fixed drawing choices
// (integer rectangles, the red component indicator, images, BMP dumps).
// UI thread only.

#include <cstdint>
#include "kelm/core/rectint.h"

namespace gk {
class Canvas;
}

namespace kelm {

class tImage;

class Canvas {
public:
    // Takes a reference on the kit canvas; the destructor releases it.
    explicit Canvas(gk::Canvas* canvas);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    gk::Canvas* getCanvas() const { return m_canvas; }

    void translate(int dx, int dy);
    // Intersects the clip, without anti-aliasing.
    void clipRect(const RectInt& rect);
    // Colours are 0xAARRGGBB.
    void fillRect(const RectInt& rect, uint32_t color);
    // A 1-pixel outline.
    void strokeRect(const RectInt& rect, uint32_t color);
    // Opaque red outline: strokeWidth when >= 0 (else a hairline), corner
    // radius when > 0, dashes of {dash, dash} when dash > 0.
    void drawIndicatorRect(const RectInt& rect, float strokeWidth, float radius, float dash);
    // Red dashed hairlines {2, 8} every 8 pixels from the top.
    void drawIndicatorHatch(const RectInt& rect);
    // The whole image scaled into dst; filterLevel 0 draws without a paint,
    // otherwise with filter quality filterLevel & 3. Nothing for an image
    // that is not loaded or has no pixels (it is not loaded here).
    void drawImage(tImage& image, const RectInt& dst, int filterLevel);
    // Nine-patch of the image with centre {left, top, right, bottom} in image pixels.
    void drawImageNine(tImage& image, const int32_t centre[4], const RectInt& dst);

    // Debug dump: the canvas pixels over opaque white as a 32-bit BMP file.
    static bool saveToBmpFile(Canvas& canvas, const char16_t* path);

private:
    gk::Canvas* m_canvas { nullptr };
};

} // namespace kelm
