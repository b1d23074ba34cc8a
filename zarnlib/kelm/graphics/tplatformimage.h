#pragma once
// An image whose pixels can be handed to the platform (window icons, window
// shadows). On X11 that needs no special memory: the pixels are an owned
// copy in the image's own format, top row first.

#include <vector>
#include "kelm/graphics/timage.h"

namespace kelm {

class tPlatformImage : public tImage {
public:
    // Copies the pixels of `image` (loaded first when needed; may be this
    // image). False, leaving this image as it was, when there are none.
    bool createFromImage(tImage* image);
    // Decodes like any image, then keeps the pixels in platform form.
    bool loadFromData(const uint8_t* bytes, int64_t length, bool* hasAlpha = nullptr,
                      const char* typeHint = nullptr) override;
};

// The data an X11 window icon (_NET_WM_ICON, format 32) takes: width, height,
// then width x height unpremultiplied 0xAARRGGBB pixels, one per long. The
// image is scaled to width x height when its size differs. Empty when there
// is no image or no pixels.
std::vector<unsigned long> createIconFromBitmap(tImage* image, int width, int height);

} // namespace kelm
