/*
 * Creates window pixel devices through the installed port and finds a device again from a canvas.
 * The link is a map keyed by pixel address: adoptBitmap enters a device, getPlatformDevice looks
 * it up and the destructor removes it.
 */
#include "kelm/platform/bitmapplatformdevice.h"

#include <map>

#include "gk/canvas.h"
#include "kelm/platform/platformport.h"

namespace kelm {

namespace {
// Pixels of every live device, to find a device from a canvas. UI thread only.
std::map<const void*, BitmapPlatformDevice*>& devices()
{
    static std::map<const void*, BitmapPlatformDevice*> map;
    return map;
}
} // namespace

BitmapPlatformDevice* BitmapPlatformDevice::create(int width, int height, bool isOpaque)
{
    PlatformPort* port = PlatformPort::instance();
    if (!port)
        return nullptr;
    return port->createBitmapDevice(width > 0 ? width : 1, height > 0 ? height : 1, isOpaque);
}

BitmapPlatformDevice* BitmapPlatformDevice::getPlatformDevice(const gk::Canvas* canvas)
{
    if (!canvas)
        return nullptr;
    // Matches only a canvas that draws into the device's own pixels; a canvas over a copy of them
    // has another address.
    auto it = devices().find(canvas->deviceBitmap().getPixels());
    return it == devices().end() ? nullptr : it->second;
}

BitmapPlatformDevice::~BitmapPlatformDevice()
{
    auto it = devices().find(m_bitmap.getPixels());
    // The entry may belong to a later device registered at the same address, so it is erased only
    // when it still names this one.
    if (it != devices().end() && it->second == this)
        devices().erase(it);
}

void BitmapPlatformDevice::adoptBitmap(const gk::Bitmap& bitmap)
{
    m_bitmap = bitmap;
    if (m_bitmap.getPixels())
        devices()[m_bitmap.getPixels()] = this;
}

} // namespace kelm
