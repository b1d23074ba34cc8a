#pragma once
// A rectangle of pixels: premultiplied B, G, R, A bytes (Cairo's ARGB32 on
// little-endian machines), rows top first. Copies share the same pixels.
// Opaque bitmaps use the same format with every alpha byte at 255, since the
// BMP writer and the window presentation read the alpha byte.
//
// A bitmap and its pixels may be used by one other thread at a time (images
// are decoded on workers); drawing with it is for the UI thread.

#include <cstddef>
#include <cstdint>
#include "gk/color.h"
#include "gk/rect.h"
#include "gk/refcnt.h"

struct _cairo_surface;

namespace gk {

class PixelRef;

class Bitmap {
public:
    enum class AlphaType { Premul, Opaque };
    // Called when the last bitmap over installed pixels lets them go.
    using ReleaseProc = void (*)(void* pixels, void* context);

    Bitmap();
    Bitmap(int width, int height, AlphaType alphaType = AlphaType::Premul);
    Bitmap(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(const Bitmap& other);
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap();

    // Sets the size (negative counts as 0) and drops the pixels.
    void setInfo(int width, int height, AlphaType alphaType = AlphaType::Premul);
    void reset();

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t rowBytes() const { return m_rowBytes; }
    AlphaType alphaType() const { return m_alphaType; }
    bool isOpaque() const { return m_alphaType == AlphaType::Opaque; }
    IRect bounds() const { return IRect::makeXYWH(0, 0, m_width, m_height); }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    // True when drawing it would draw nothing: no pixels or no area.
    bool drawsNothing() const { return isEmpty() || !getPixels(); }

    // Pixels owned by the bitmap: transparent, or opaque black when opaque.
    // False when the memory cannot be had or the size is 0.
    bool allocPixels();
    // Uses foreign pixels without copying. rowBytes must be a multiple of 4
    // and at least width x 4; the release proc runs when they are let go.
    bool installPixels(void* pixels, size_t rowBytes, ReleaseProc release = nullptr, void* context = nullptr);

    uint8_t* getPixels() const;
    void eraseColor(Color color);
    // Premultiplied pixel word (0xAARRGGBB) and its unpremultiplied colour.
    PMColor getPixel(int x, int y) const;
    Color getColor(int x, int y) const;
    // After writing pixels directly, before drawing with the bitmap.
    void notifyPixelsChanged() const;
    // Finishes pending drawing, before reading the pixels directly.
    void flushPixels() const;

    // The Cairo surface over the pixels (made once, shared by copies); null
    // when there are no pixels or Cairo refuses the size (above 32767).
    _cairo_surface* cairoSurface() const;

private:
    int m_width { 0 };
    int m_height { 0 };
    size_t m_rowBytes { 0 };
    AlphaType m_alphaType { AlphaType::Premul };
    Ref<PixelRef> m_pixelRef;
};

// Writes the bitmap as a PNG file (for looking at test sheets and dumps).
bool writePng(const Bitmap& bitmap, const char* path);

} // namespace gk
