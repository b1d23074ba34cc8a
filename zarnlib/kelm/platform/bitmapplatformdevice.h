#pragma once
// The pixels of a window canvas: premultiplied ARGB32 (gk::Bitmap's format),
// in memory the port can present without another copy (shared memory under
// X11). The layer tree makes one per window size with create() and draws into
// bitmap(); the platform window finds it again from the canvas. UI thread only.

#include "gk/bitmap.h"

namespace gk {
class Canvas;
}

namespace kelm {

class BitmapPlatformDevice {
public:
    // A device made by the installed port; width or height 0 makes 1 x 1.
    // Null when there is no port or no memory. The caller owns it.
    static BitmapPlatformDevice* create(int width, int height, bool isOpaque);
    // The device whose pixels the canvas draws into, or null.
    static BitmapPlatformDevice* getPlatformDevice(const gk::Canvas* canvas);

    virtual ~BitmapPlatformDevice();
    BitmapPlatformDevice(const BitmapPlatformDevice&) = delete;
    BitmapPlatformDevice& operator=(const BitmapPlatformDevice&) = delete;

    const gk::Bitmap& bitmap() const { return m_bitmap; }
    int width() const { return m_bitmap.width(); }
    int height() const { return m_bitmap.height(); }
    bool isOpaque() const { return m_bitmap.isOpaque(); }

protected:
    BitmapPlatformDevice() = default;
    // Called by the port's device once the pixels are in place; registers the
    // device for getPlatformDevice.
    void adoptBitmap(const gk::Bitmap& bitmap);

private:
    gk::Bitmap m_bitmap;
};

} // namespace kelm
