/*
 * Turns decoded images into pixels for the platform: an owned copy inside a tPlatformImage, or a
 * list of numbers for a window icon. Both start with isEmpty, which loads the image when needed,
 * so the pixels can be read directly afterwards.
 */
#include "kelm/graphics/tplatformimage.h"

#include <cstring>
#include <new>
#include "gk/color.h"
#include "gk/matrix.h"
#include "kelm/graphics/timagedata.h"
#include "kelm/core/tobjectref.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
const char* const TAG = "kl.image";
} // namespace

bool tPlatformImage::createFromImage(tImage* image)
{
    if (!image || image->isEmpty())
        return false;
    timagedata* source = image->getImageData();
    const int width = source->width, height = source->height;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* copy = new (std::nothrow) uint8_t[bytes];
    if (!copy) {
        MLOG_E(TAG, "createFromImage,out of memory:%dx%d", width, height);
        return false;
    }
    // The copy is complete before adoptPixels frees the old buffer; that order is what lets an
    // image be copied onto itself, as loadFromData does.
    memcpy(copy, source->pixels, bytes);
    getImageData()->adoptPixels(copy, width, height);
    return true;
}

bool tPlatformImage::loadFromData(const uint8_t* bytes, int64_t length, bool* hasAlpha, const char* typeHint)
{
    return tImage::loadFromData(bytes, length, nullptr, nullptr) && createFromImage(this);
}

std::vector<unsigned long> createIconFromBitmap(tImage* image, int width, int height)
{
    std::vector<unsigned long> icon;
    if (!image || image->isEmpty() || width <= 0 || height <= 0) {
        MLOG_E(TAG, "CreateIconIndirect(),failed:%s", "no image");
        return icon;
    }
    // Holds the scaled copy, which starts with no references, until the pixels have been read;
    // source only points at it.
    tObjectRef<tImage> scaled;
    tImage* source = image;
    if (image->getWidth() != width || image->getHeight() != height) {
        gk::Matrix scale = gk::Matrix::makeScale(float(width) / float(image->getWidth()),
                                                 float(height) / float(image->getHeight()));
        scaled = tObjectRef<tImage>(image->createScaledCopy(scale));
        source = scaled.get();
        if (!source || source->getWidth() != width || source->getHeight() != height) {
            MLOG_E(TAG, "CreateIconIndirect(),failed:%s", "cannot scale the image");
            return icon;
        }
    }
    const uint8_t* pixels = source->getPixels();
    // Two extra entries for the leading width and height: a 16 x 16 icon has 258.
    icon.reserve(size_t(width) * size_t(height) + 2);
    icon.push_back((unsigned long)width);
    icon.push_back((unsigned long)height);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        uint32_t value;
        // Bytes B, G, R, A read as one number give 0xAARRGGBB on a little-endian machine; memcpy
        // avoids any alignment demand on the pixel pointer.
        memcpy(&value, pixels + i * 4, 4);
        icon.push_back(gk::unpremul(value));
    }
    return icon;
}

} // namespace kelm
