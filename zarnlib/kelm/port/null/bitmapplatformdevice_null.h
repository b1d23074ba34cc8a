#pragma once
// The null port's device: pixels in ordinary memory.

#include "kelm/platform/bitmapplatformdevice.h"

namespace kelm {

class BitmapPlatformDevice_Null : public BitmapPlatformDevice {
public:
    // Null when the pixels cannot be had.
    static BitmapPlatformDevice_Null* create(int width, int height, bool isOpaque);
};

} // namespace kelm
