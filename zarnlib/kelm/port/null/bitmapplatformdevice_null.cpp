/*
 * Allocates the pixels before making the device, so a failed allocation returns null with no
 * device to free; isOpaque picks the bitmap's alpha type.
 */
#include "kelm/port/null/bitmapplatformdevice_null.h"

namespace kelm {

BitmapPlatformDevice_Null* BitmapPlatformDevice_Null::create(int width, int height, bool isOpaque)
{
    gk::Bitmap bitmap(width, height, isOpaque ? gk::Bitmap::AlphaType::Opaque : gk::Bitmap::AlphaType::Premul);
    if (!bitmap.allocPixels())
        return nullptr;
    auto* device = new BitmapPlatformDevice_Null();
    device->adoptBitmap(bitmap);
    return device;
}

} // namespace kelm
