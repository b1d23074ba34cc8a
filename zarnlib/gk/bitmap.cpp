/*
 * Keeps bitmap pixels in a reference-counted block that copies share, with a Cairo surface laid
 * over the same memory on first use. setInfo fixes the size and drops the pixels held; allocPixels
 * or installPixels then supplies memory for that size. Cairo may draw into this memory too, so
 * eraseColor and getPixel flush the surface before touching it, and writes are followed by a dirty
 * mark. The block goes, with its surface, when the last bitmap holding it lets go.
 */
#include "gk/bitmap.h"

#include <cairo.h>
#include <cstring>
#include <new>
#include "gk/cairo_impl.h"
#include "zarn_common/mlog.h"

namespace gk {

// Owns the pixel memory, or hands installed pixels back through the release
// proc, and the Cairo surface over them.
class PixelRef : public RefCnt {
public:
    PixelRef(uint8_t* pixels, int width, int height, size_t rowBytes, Bitmap::ReleaseProc release, void* context,
             bool owned)
        : m_pixels(pixels), m_width(width), m_height(height), m_rowBytes(rowBytes), m_release(release),
          m_context(context), m_owned(owned)
    {
    }
    ~PixelRef() override
    {
        // The surface points into the pixels without owning them, so it goes before they do.
        if (m_surface)
            cairo_surface_destroy(m_surface);
        // Owned memory came from new[] in allocPixels. Installed memory without a release proc is
        // left alone.
        if (m_owned)
            delete[] m_pixels;
        else if (m_release)
            m_release(m_pixels, m_context);
    }

    uint8_t* pixels() const { return m_pixels; }

    // Makes the surface on first request. A refusal is remembered, so a size Cairo rejects is
    // tried and logged once and then answers null.
    cairo_surface_t* surface()
    {
        if (!m_surface && !m_surfaceFailed) {
            cairo_surface_t* s = cairo_image_surface_create_for_data(m_pixels, CAIRO_FORMAT_ARGB32, m_width,
                                                                     m_height, int(m_rowBytes));
            // Cairo answers an error surface instead of null, so the status decides, and the error
            // surface still needs its destroy.
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
                MLOG_E(LogTag, "bitmap surface refused,%dx%d:%s", m_width, m_height,
                       cairo_status_to_string(cairo_surface_status(s)));
                cairo_surface_destroy(s);
                m_surfaceFailed = true;
            } else {
                m_surface = s;
            }
        }
        return m_surface;
    }

private:
    uint8_t* m_pixels { nullptr };
    int m_width { 0 };
    int m_height { 0 };
    size_t m_rowBytes { 0 };
    Bitmap::ReleaseProc m_release { nullptr };
    void* m_context { nullptr };
    bool m_owned { false };
    cairo_surface_t* m_surface { nullptr };
    bool m_surfaceFailed { false };
};

Bitmap::Bitmap() = default;
Bitmap::Bitmap(int width, int height, AlphaType alphaType) { setInfo(width, height, alphaType); }
Bitmap::Bitmap(const Bitmap& other) = default;
Bitmap::Bitmap(Bitmap&& other) noexcept = default;
Bitmap& Bitmap::operator=(const Bitmap& other) = default;
Bitmap& Bitmap::operator=(Bitmap&& other) noexcept = default;
Bitmap::~Bitmap() = default;

void Bitmap::setInfo(int width, int height, AlphaType alphaType)
{
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
    // Rows are packed: width 10 gives 40 bytes. The cast comes first so the product is not
    // computed in int.
    m_rowBytes = size_t(m_width) * 4;
    m_alphaType = alphaType;
    m_pixelRef = nullptr;
}

void Bitmap::reset() { setInfo(0, 0, AlphaType::Premul); }

bool Bitmap::allocPixels()
{
    m_pixelRef = nullptr;
    // installPixels may have left a longer row length behind.
    m_rowBytes = size_t(m_width) * 4;
    if (isEmpty())
        return false;
    size_t bytes = m_rowBytes * size_t(m_height);
    uint8_t* pixels = new (std::nothrow) uint8_t[bytes];
    if (!pixels) {
        MLOG_E(LogTag, "allocPixels,out of memory:%dx%d", m_width, m_height);
        return false;
    }
    m_pixelRef = makeRef<PixelRef>(pixels, m_width, m_height, m_rowBytes, nullptr, nullptr, true);
    // The array new leaves the bytes unset, so this fill gives them their promised start.
    eraseColor(isOpaque() ? ColorBlack : ColorTransparent);
    return true;
}

bool Bitmap::installPixels(void* pixels, size_t rowBytes, ReleaseProc release, void* context)
{
    m_pixelRef = nullptr;
    // For width 10, rowBytes 40 and 44 pass, while 36 is too short and 42 would misalign the
    // 32-bit pixels. A refusal still runs the release proc, so the caller gives the pixels up
    // either way.
    if (!pixels || isEmpty() || rowBytes < size_t(m_width) * 4 || rowBytes % 4) {
        if (release && pixels)
            release(pixels, context);
        return false;
    }
    m_rowBytes = rowBytes;
    m_pixelRef = makeRef<PixelRef>(static_cast<uint8_t*>(pixels), m_width, m_height, rowBytes, release, context,
                                   false);
    return true;
}

uint8_t* Bitmap::getPixels() const { return m_pixelRef ? m_pixelRef->pixels() : nullptr; }

void Bitmap::eraseColor(Color color)
{
    uint8_t* pixels = getPixels();
    if (!pixels)
        return;
    if (m_pixelRef->surface())
        cairo_surface_flush(m_pixelRef->surface());
    PMColor value = premul(color);
    for (int y = 0; y < m_height; ++y) {
        // Rows start rowBytes apart and the fill stops at the width, so padding in installed rows
        // is kept.
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * m_rowBytes);
        std::fill(row, row + m_width, value);
    }
    notifyPixelsChanged();
}

PMColor Bitmap::getPixel(int x, int y) const
{
    uint8_t* pixels = getPixels();
    // Outside the bitmap, or without pixels, the answer is 0, the same word as a transparent
    // pixel.
    if (!pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    if (cairo_surface_t* s = m_pixelRef->surface())
        cairo_surface_flush(s);
    uint32_t value;
    // With rowBytes 44, pixel (3, 2) lies at 2 x 44 + 3 x 4 = byte 100.
    memcpy(&value, pixels + size_t(y) * m_rowBytes + size_t(x) * 4, 4);
    return value;
}

Color Bitmap::getColor(int x, int y) const { return unpremul(getPixel(x, y)); }

void Bitmap::notifyPixelsChanged() const
{
    if (m_pixelRef)
        if (cairo_surface_t* s = m_pixelRef->surface())
            cairo_surface_mark_dirty(s);
}

void Bitmap::flushPixels() const
{
    if (m_pixelRef)
        if (cairo_surface_t* s = m_pixelRef->surface())
            cairo_surface_flush(s);
}

_cairo_surface* Bitmap::cairoSurface() const { return m_pixelRef ? m_pixelRef->surface() : nullptr; }

bool writePng(const Bitmap& bitmap, const char* path)
{
    cairo_surface_t* surface = bitmap.cairoSurface();
    if (!surface || !path)
        return false;
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path);
    if (status != CAIRO_STATUS_SUCCESS) {
        MLOG_E(LogTag, "writePng,%s:%s", path, cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace gk
