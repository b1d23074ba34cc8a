#pragma once
// Private state of kelm::tImage, shared by the image sources of the framework.
// Not for use outside zarnlib/kelm.

#include <cstdint>
#include <memory>
#include "gk/bitmap.h"
#include "kelm/core/object.h"
#include "kelm/graphics/canvas.h"
#include "zarn_common/twidestring.h"

namespace kelm {

struct timagedata {
    // left, top, right, bottom of a nine-patch's centre; made on demand.
    std::unique_ptr<int32_t[]> ninePatchCentre;
    int32_t width { 0 };
    int32_t height { 0 };
    // A load was attempted: set before decoding, cleared with the pixels.
    bool loaded { false };
    TWideString fileName;
    // Premultiplied BGRA, width x 4 bytes a row.
    uint8_t* pixels { nullptr };
    int64_t size { 0 };
    // False for foreign pixels and once a bitmap over them owns them.
    bool ownsPixels { false };
    // Over `pixels`, made on demand.
    std::unique_ptr<gk::Bitmap> bitmap;
    std::unique_ptr<Canvas> canvas;
    // Where a missing file is looked for (a ResContext); counted.
    Object* resContext { nullptr };

    ~timagedata();
    // Holds `context` (counted) in place of the current one.
    void setResContext(Object* context);

    // Owned pixels of w x h (contents zero); true when a buffer of that size
    // is already there. False for sizes below 1 or when memory runs out.
    bool allocPixels(int w, int h);
    // Also drops the bitmap and the canvas.
    void freePixels();
    // Takes `buffer` (from new[]) as the owned pixels of w x h.
    void adoptPixels(uint8_t* buffer, int w, int h);
    bool hasNinePatchCentre() const;
};

} // namespace kelm
