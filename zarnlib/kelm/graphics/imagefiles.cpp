/*
 * Turns picture files or file bytes into tightly packed 24-bit BGR. The file form sends names
 * ending in .heic to a temporary tHeicImage and reads other files whole for the stb_image path.
 * Width and height are zeroed at the start and filled in only along with pixels.
 */
#include "kelm/graphics/imagefiles.h"

#include <climits>
#include <cstring>
#include <stb_image.h>
#include <strings.h>
#include <utility>
#include "kelm/graphics/theicimage.h"
#include "zarn_common/mdatastream.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const TAG = "kl.image";
const int LOG_DECODE_DETAIL = 18;

bool endsWithHeic(const char* path)
{
    // The length test keeps the pointer from moving before the start of a short path.
    size_t n = strlen(path);
    return n >= 5 && strncasecmp(path + n - 5, ".HEIC", 5) == 0;
}

tdatabuffer heicBitmapData(const char* pathUtf8, int* width, int* height)
{
    tHeicImage* image = new tHeicImage;
    // The image is reference counted: this reference is given back by the release below, which is
    // reached whether or not loading worked.
    image->addRef();
    image->setFileNameUtf8(pathUtf8);
    tdatabuffer bgr;
    if (image->load(nullptr) && !image->isEmpty()) {
        bgr = image->getBgrData();
        if (bgr.length > 0) {
            *width = image->getWidth();
            *height = image->getHeight();
        }
    }
    image->release();
    return bgr;
}

} // namespace

tdatabuffer convertFileDataToBitmapData(const uint8_t* bytes, int64_t length, int* width, int* height)
{
    int ignoredWidth, ignoredHeight;
    width = width ? width : &ignoredWidth;
    height = height ? height : &ignoredHeight;
    *width = *height = 0;
    tdatabuffer bgr;
    int w = 0, h = 0, channels = 0;
    // Null, empty or oversized input becomes a null picture and shares the failure path with a
    // failed decode; stb_image takes its length as an int.
    stbi_uc* rgb = bytes && length > 0 && length <= INT_MAX
        ? stbi_load_from_memory(bytes, int(length), &w, &h, &channels, 3) : nullptr;
    if (!rgb) {
        MLOG(LOG_DECODE_DETAIL, TAG, "convertFileDataToBitmapData() failed,memdata.size:%d", int(length));
        return bgr;
    }
    int64_t size = int64_t(w) * h * 3;
    if (bgr.allocate(size)) {
        memcpy(bgr.data, rgb, size_t(size));
        for (int64_t i = 0; i < size; i += 3)
            std::swap(bgr.data[i], bgr.data[i + 2]);
        // Set after the copy and swap; if allocation fails, width and height stay 0, and the
        // decoded picture is still freed below.
        bgr.length = size;
        *width = w;
        *height = h;
    }
    stbi_image_free(rgb);
    return bgr;
}

tdatabuffer loadBitmapDataFromFile(const char* pathUtf8, int* width, int* height)
{
    int ignoredWidth, ignoredHeight;
    width = width ? width : &ignoredWidth;
    height = height ? height : &ignoredHeight;
    *width = *height = 0;
    if (!pathUtf8 || !*pathUtf8)
        return tdatabuffer();
    // The name alone decides, not the content.
    if (endsWithHeic(pathUtf8))
        return heicBitmapData(pathUtf8, width, height);
    tdatabuffer content = tdatastreamReader::createFromFile(pathUtf8)->readAll();
    if (content.length <= 0)
        return tdatabuffer();
    return convertFileDataToBitmapData(content.data, content.length, width, height);
}

} // namespace kelm
