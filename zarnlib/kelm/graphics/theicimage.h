#pragma once
// An image that also decodes HEIC (libheif), for pictures named ".heic" or
// whose bytes say so.

#include "kelm/graphics/timage.h"

namespace kelm {

class tHeicImage : public tImage {
public:
    tHeicImage();
    ~tHeicImage() override;

    // The type is the hint, else the file name's extension; HEIC is tried
    // first for "HEIC", and again when the other decoders fail and the bytes
    // are not recognisably something else.
    bool loadFromData(const uint8_t* bytes, int64_t length, bool* hasAlpha = nullptr,
                      const char* typeHint = nullptr) override;
};

// HEIC decoding for any image. Each call makes its own libheif context, so
// several threads may decode at once.
struct theicimagedata {
    // Decodes the primary image (with its own rotation applied) into opaque
    // BGRA pixels; false, with the image unchanged, for data that is not HEIC.
    static bool loadBitmapFromHeic(tImage* image, const uint8_t* bytes, int64_t length);
};

} // namespace kelm
