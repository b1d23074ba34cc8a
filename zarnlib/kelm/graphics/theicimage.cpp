/*
 * Loads HEIC pictures through libheif and leaves other formats to tImage. loadFromData first
 * trusts the type hint or file extension, then tries the base class, and last looks at the leading
 * bytes, so a misnamed file can still load. Both HEIC attempts go through loadBitmapFromHeic,
 * which checks its arguments before decodePrimaryImage decodes to RGB and fills the image.
 */
#include "kelm/graphics/theicimage.h"

#include "kelm/graphics/filetypemagic.h"
#include "kelm/graphics/heicexif.h"
#include "kelm/graphics/heifowners.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const TAG = "heicimage";
const int MAX_DECODING_THREADS = 12;
const int LOG_HEIC_DETAIL = 19;

bool decodePrimaryImage(tImage* image, const uint8_t* bytes, int64_t length)
{
    // The three owners in this function are destroyed in reverse order: decoded image, handle,
    // then context. The context reads from the caller's bytes without copying them, so these must
    // outlive it.
    heifContextOwner owner;
    if (!owner.context)
        return false;
    heif_context_set_max_decoding_threads(owner.context, MAX_DECODING_THREADS);
    heif_error error = heif_context_read_from_memory_without_copy(owner.context, bytes, size_t(length), nullptr);
    if (error.code != heif_error_Ok) {
        MLOG(LOG_HEIC_DETAIL, TAG, "heif.read failed:code:%d,subcode:%d,%s", int(error.code), int(error.subcode),
             error.message);
        return false;
    }
    heifHandleOwner handle;
    error = heif_context_get_primary_image_handle(owner.context, &handle.handle);
    if (error.code != heif_error_Ok) {
        MLOG_E(TAG, "heif.get imagehandle failed:code:%d,subcode:%d,%s", int(error.code), int(error.subcode),
               error.message);
        return false;
    }
    heifImageOwner decoded;
    // Interleaved RGB puts the three colours in one plane and leaves out alpha, which is why
    // loadFromData reports no alpha after a HEIC decode.
    error = heif_decode_image(handle.handle, &decoded.image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok) {
        MLOG_E(TAG, "heif.get imagehandle failed:code:%d,subcode:%d,%s", int(error.code), int(error.subcode),
               error.message);
        return false;
    }
    int width = heif_image_get_width(decoded.image, heif_channel_interleaved);
    int height = heif_image_get_height(decoded.image, heif_channel_interleaved);
    int bits = heif_image_get_bits_per_pixel(decoded.image, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.image, heif_channel_interleaved, &stride);
    if (!plane)
        return false;
    // Rows may be padded, so the size comes from the stride and not from width * 3. The plane
    // belongs to the decoded image and is gone once this function returns.
    return image->createPixelsFrom(plane, int64_t(height) * stride, width, height, stride, bits, true);
}

// Only the letters a to z change, so the result does not depend on the locale.
TAnsiString upperCase(const char* text)
{
    TAnsiString upper(text);
    for (int i = 0; i < upper.length(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = char(upper[i] - 'a' + 'A');
    return upper;
}

} // namespace

bool theicimagedata::loadBitmapFromHeic(tImage* image, const uint8_t* bytes, int64_t length)
{
    if (!image || !bytes || length <= 0)
        return false;
    MLOG_SCOPE_F(LOG_HEIC_DETAIL, TAG, "theicimagedata::loadBitmapFromHeic", ",%s",
                 image->getFileName().toUtf8().c_str());
    return decodePrimaryImage(image, bytes, length);
}

tHeicImage::tHeicImage() {}

tHeicImage::~tHeicImage() {}

bool tHeicImage::loadFromData(const uint8_t* bytes, int64_t length, bool* hasAlpha, const char* typeHint)
{
    TAnsiString type;
    // A non-empty hint wins over the file name's extension.
    if (typeHint && *typeHint) {
        TWideString hint;
        hint.fromAnsi(typeHint);
        type = upperCase(hint.toUtf8().c_str());
    } else {
        TWideString extension = getFileName();
        extension.extractFileExt();
        type = upperCase(extension.toUtf8().c_str());
    }
    // A failed decode here is not final; the bytes go on to the base class.
    if (type == "HEIC" && theicimagedata::loadBitmapFromHeic(this, bytes, length)) {
        if (hasAlpha)
            *hasAlpha = false;
        return true;
    }
    if (tImage::loadFromData(bytes, length, hasAlpha, typeHint))
        return true;
    const char* sniffed = detectFileTypeByMagic(bytes, length, false);
    // Bytes with no known signature are treated as HEIC, so libheif gets the last try. A signature
    // of another type ends in failure, as the base class has already refused the data.
    type = sniffed ? upperCase(sniffed) : TAnsiString("HEIC");
    if (type != "HEIC" || !theicimagedata::loadBitmapFromHeic(this, bytes, length))
        return false;
    if (hasAlpha)
        *hasAlpha = false;
    return true;
}

} // namespace kelm
