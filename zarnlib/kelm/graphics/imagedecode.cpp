/*
 * Decodes picture bytes with stb_image into pixels ready for drawing. The header is checked
 * against the size limits first, then the picture is decoded to RGBA, searched for nine-patch
 * markers, copied without its border if they are valid, converted in place to premultiplied BGRA
 * and handed to the timagedata. The marker scan has to see the uncut RGBA picture, while the
 * conversion and the final size concern the cut copy.
 */
#include "kelm/graphics/imagedecode.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <stb_image.h>
#include "kelm/graphics/timagedata.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace kelm {

namespace {

const char* const TAG = "kl.image";

// Callers only compare the value with zero, so byte order does not matter: a pixel is unmarked
// when its four channels are all 0. The 64-bit index keeps large pictures from overflowing.
uint32_t pixelAt(const uint8_t* rgba, int width, int x, int y)
{
    uint32_t value;
    memcpy(&value, rgba + (int64_t(y) * width + x) * 4, 4);
    return value;
}

// One marker line: from position 1, skip zero pixels; the first marked pixel
// gives the start, the first unmarked one after it the end (both less one, as
// the border is cut off). Stays inside the line, away from the corners.
void scanMarkers(const uint8_t* rgba, int width, bool vertical, int length, int32_t& start, int32_t& end)
{
    // With length 10 and marks at 3 to 6, start becomes 2 and end 6: in the cut picture the range
    // covers 2 to 5, with the end exclusive. A line without marks leaves both 0, which
    // scanNinePatch rejects.
    start = end = 0;
    int last = length - 1;
    int i = 1;
    auto marked = [&](int at) { return (vertical ? pixelAt(rgba, width, 0, at) : pixelAt(rgba, width, at, 0)) != 0; };
    while (i < last && !marked(i))
        ++i;
    if (i >= last)
        return;
    start = i - 1;
    while (i < last && marked(i))
        ++i;
    end = i - 1;
}

// The centre must lie inside the picture without its border, with a
// positive width and height; otherwise the picture is not a nine-patch.
bool scanNinePatch(const uint8_t* rgba, int width, int height, int32_t centre[4])
{
    // The centre is stored as left, top, right, bottom; the top row gives the horizontal pair and
    // the left column the vertical one.
    scanMarkers(rgba, width, false, width, centre[0], centre[2]);
    scanMarkers(rgba, width, true, height, centre[1], centre[3]);
    return centre[0] < centre[2] && centre[1] < centre[3] && centre[2] <= width - 2 && centre[3] <= height - 2;
}

// Returns a new[] array that the caller must take over, or null when memory runs out.
uint8_t* copyPixels(const uint8_t* rgba, int width, int height, bool cutBorder)
{
    int outWidth = cutBorder ? width - 2 : width, outHeight = cutBorder ? height - 2 : height;
    uint8_t* pixels = new (std::nothrow) uint8_t[size_t(int64_t(outWidth) * outHeight * 4)];
    if (!pixels)
        return nullptr;
    if (!cutBorder) {
        memcpy(pixels, rgba, size_t(int64_t(width) * height * 4));
        return pixels;
    }
    // Row y of the result starts at column 1 of source row y + 1. In a picture 10 pixels wide the
    // first copied byte is (10 + 1) * 4 = 44.
    for (int y = 0; y < outHeight; ++y)
        memcpy(pixels + int64_t(y) * outWidth * 4, rgba + ((int64_t(y) + 1) * width + 1) * 4, size_t(outWidth) * 4);
    return pixels;
}

} // namespace

// Failures up to and including the decode leave the timagedata as it was; running out of memory
// for the copy drops its pixels and still marks it loaded. The alpha flag is written only on
// success.
bool loadBitmapFromMem_stbi(timagedata* data, const uint8_t* bytes, int64_t length, bool* hasAlpha, bool ninePatch)
{
    if (!bytes || length <= 0)
        return false;
    // stb_image takes the length as an int.
    if (length > INT_MAX) {
        MLOG_E(TAG, "loadBitmapFromMem_stbi() refused,memdata.size:%lld above 2 GiB,filename:%s", (long long)length,
               data->fileName.toUtf8().c_str());
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // Only the header is read here, so an oversized picture costs no pixel memory: 8000x6000 is 48
    // million pixels and is refused. If the header cannot be read, the decode below decides.
    if (stbi_info_from_memory(bytes, int(length), &width, &height, &channels)
        && (int64_t(width) * height > kMaxImagePixels || width > kMaxImageSide || height > kMaxImageSide)) {
        MLOG_E(TAG, "loadBitmapFromMem_stbi() refused,picture too large:%dx%d,filename:%s", width, height,
               data->fileName.toUtf8().c_str());
        return false;
    }
    stbi_uc* rgba = stbi_load_from_memory(bytes, int(length), &width, &height, &channels, 4);
    if (!rgba) {
        MLOG_E(TAG, "loadBitmapFromMem_stbi() failed,memdata.size:%d,filename:%s", int(length),
               data->fileName.toUtf8().c_str());
        return false;
    }
    // An earlier centre is zeroed but its array kept, so a non-null array alone does not mean the
    // current picture is a nine-patch.
    if (data->ninePatchCentre)
        memset(data->ninePatchCentre.get(), 0, 4 * sizeof(int32_t));
    bool cutBorder = false;
    if (width > 2 && height > 2 && ninePatch) {
        int32_t centre[4];
        cutBorder = scanNinePatch(rgba, width, height, centre);
        if (cutBorder) {
            if (!data->ninePatchCentre)
                data->ninePatchCentre.reset(new int32_t[4]);
            memcpy(data->ninePatchCentre.get(), centre, sizeof(centre));
        }
    }
    uint8_t* pixels = copyPixels(rgba, width, height, cutBorder);
    stbi_image_free(rgba);
    if (!pixels) {
        MLOG_E(TAG, "loadBitmapFromMem_stbi() out of memory,%dx%d", width, height);
        data->freePixels();
        data->loaded = true;
        return false;
    }
    // The size shrinks only now, since copyPixels needed the uncut width to step through the
    // source rows.
    if (cutBorder) {
        width -= 2;
        height -= 2;
    }
    bool partlyTransparent = convertPixelsToPremultipliedBgra(pixels, width, height, 4);
    if (hasAlpha)
        *hasAlpha = partlyTransparent;
    data->adoptPixels(pixels, width, height);
    return true;
}

bool convertPixelsToPremultipliedBgra(uint8_t* pixels, int width, int height, int channels)
{
    if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return false;
    int64_t count = int64_t(width) * height;
    if (channels == 3) {
        for (int64_t i = 0; i < count; ++i, pixels += 3)
            std::swap(pixels[0], pixels[2]);
        return false;
    }
    // Pixels with alpha 0 do not count here, so a picture whose alphas are only 0 and 255 answers
    // false.
    bool partlyTransparent = false;
    for (int64_t i = 0; i < count; ++i, pixels += 4) {
        unsigned r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
        if (a == 0) {
            memset(pixels, 0, 4);
            continue;
        }
        if (a < 255)
            partlyTransparent = true;
        // The colours were read into locals first because this overwrites the red byte. Division
        // rounds down: red 200 at alpha 128 becomes 25600 / 255 = 100, and alpha 255 leaves
        // colours exact.
        pixels[0] = uint8_t(a * b / 255);
        pixels[1] = uint8_t(a * g / 255);
        pixels[2] = uint8_t(a * r / 255);
    }
    return partlyTransparent;
}

} // namespace kelm
