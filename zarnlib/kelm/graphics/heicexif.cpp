/*
 * Pulls the EXIF metadata out of a HEIC picture and reshapes it into a small JPEG stream. The
 * memory and file entry points each open a libheif context and hand it, with the read result, to
 * exifOfContext, which reports the primary image's size, fetches the block and passes it to
 * rewriteHeicExifBlock. The size is written before the metadata is looked for, so a picture
 * without EXIF still reports its width and height. Contexts and handles belong to scoped owners,
 * which release them on the early returns too.
 */
#include "kelm/graphics/heicexif.h"

#include <cstring>
#include "kelm/graphics/heifowners.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const TAG = "heicimage";
const int LOG_HEIC_DETAIL = 19;

// The bytes are widened before shifting because a byte of 0x80 or more moved up by 24 bits would
// not fit a signed int. Bytes 00 00 00 06 give 6.
uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

tdatabuffer copyOf(const uint8_t* bytes, int64_t length)
{
    tdatabuffer out;
    out.assign(bytes, length);
    return out;
}

// The "Exif" block of the primary image, when there is exactly one.
tdatabuffer readExifBlock(heif_image_handle* handle)
{
    tdatabuffer block;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1)
        return block;
    size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size <= 8 || !block.allocate(int64_t(size)))
        return block;
    heif_error error = heif_image_handle_get_metadata(handle, id, block.data);
    if (error.code != heif_error_Ok) {
        MLOG_E(TAG, "heif.get metadata failed:code:%d,subcode:%d,%s", int(error.code), int(error.subcode), error.message);
        block.reset();
        return block;
    }
    // The length is set only once libheif has filled the buffer, because exifOfContext takes a
    // positive length as the sign of a usable block.
    block.length = int64_t(size);
    return block;
}

// Shared by the memory and the file form once the context is read.
tdatabuffer exifOfContext(heif_context* context, heif_error readError, const char* path, int* width, int* height)
{
    if (readError.code != heif_error_Ok) {
        MLOG(LOG_HEIC_DETAIL, TAG, "heif.read failed:code:%d,subcode:%d,%s", int(readError.code),
             int(readError.subcode), readError.message);
        return tdatabuffer();
    }
    // Released when this function returns, which is before the caller's owner frees the context.
    heifHandleOwner handle;
    heif_error error = heif_context_get_primary_image_handle(context, &handle.handle);
    if (error.code != heif_error_Ok) {
        MLOG_E(TAG, "heif.get imagehandle failed:code:%d,subcode:%d,%s", int(error.code), int(error.subcode),
               error.message);
        return tdatabuffer();
    }
    *width = heif_image_handle_get_width(handle.handle);
    *height = heif_image_handle_get_height(handle.handle);
    tdatabuffer block = readExifBlock(handle.handle);
    if (block.length <= 0)
        return block;
    bool recognised = false;
    tdatabuffer stream = rewriteHeicExifBlock(block.data, block.length, &recognised);
    // The memory form passes a null path, so an unknown layout is logged only for files.
    if (!recognised && path)
        MLOG_E(TAG, "invalid exif heic.data:%s", path);
    return stream;
}

} // namespace

// The layout is chosen by the first bytes. The flag must not be null; it turns false only for an
// unknown offset, so short and oversized blocks come back empty with it still true.
tdatabuffer rewriteHeicExifBlock(const uint8_t* block, int64_t length, bool* recognised)
{
    *recognised = true;
    if (!block || length <= 8)
        return tdatabuffer();
    if (block[0] == 0xFF && block[1] == 0xD8)
        return copyOf(block, length);
    uint32_t offset = bigEndian32(block);
    // The block already holds an APP1 segment after its 4-byte offset. Dropping two bytes leaves
    // the offset's last two in front of FF E1, just where FF D8 has to go.
    if (offset == 10 && block[4] == 0xFF && block[5] == 0xE1) {
        tdatabuffer out = copyOf(block + 2, length - 2);
        // At least 7 bytes were asked for, so a shorter result means the copy failed and there is
        // no room for the marker.
        if (out.length < 2)
            return out;
        out.data[0] = 0xFF;
        out.data[1] = 0xD8;
        return out;
    }
    if (offset == 6) {
        // FF D8, then the block with its offset field turned into the APP1
        // marker and the segment length (everything after the marker).
        int64_t segmentLength = length - 2;
        // The segment length field has 16 bits and counts its own two bytes. A block of 100 bytes
        // gives 102 bytes of output and a segment length of 98, stored as 00 62; 65537 bytes is
        // the longest block that fits.
        if (segmentLength > 0xFFFF) {
            MLOG_E(TAG, "heic exif block too large for one segment:%lld", (long long)length);
            return tdatabuffer();
        }
        tdatabuffer out;
        if (!out.allocate(length + 2))
            return out;
        out.data[0] = 0xFF;
        out.data[1] = 0xD8;
        memcpy(out.data + 2, block, size_t(length));
        out.data[2] = 0xFF;
        out.data[3] = 0xE1;
        out.data[4] = uint8_t(segmentLength >> 8);
        out.data[5] = uint8_t(segmentLength & 0xFF);
        out.length = length + 2;
        return out;
    }
    *recognised = false;
    return copyOf(block, length);
}

tdatabuffer getExifFromHeicData(const uint8_t* bytes, int64_t length, int* width, int* height)
{
    // Null outputs are redirected to locals so that the code below can write through both pointers
    // without testing them.
    int ignoredWidth, ignoredHeight;
    width = width ? width : &ignoredWidth;
    height = height ? height : &ignoredHeight;
    *width = *height = 0;
    heifContextOwner owner;
    if (!owner.context || !bytes || length <= 0)
        return tdatabuffer();
    // libheif reads straight from the caller's bytes, which must stay valid and unchanged until
    // the owner frees the context on return.
    heif_error error = heif_context_read_from_memory_without_copy(owner.context, bytes, size_t(length), nullptr);
    return exifOfContext(owner.context, error, nullptr, width, height);
}

tdatabuffer getExifFromHeicFile(const char* pathUtf8, int* width, int* height)
{
    int ignoredWidth, ignoredHeight;
    width = width ? width : &ignoredWidth;
    height = height ? height : &ignoredHeight;
    *width = *height = 0;
    heifContextOwner owner;
    if (!owner.context || !pathUtf8 || !*pathUtf8)
        return tdatabuffer();
    heif_error error = heif_context_read_from_file(owner.context, pathUtf8, nullptr);
    return exifOfContext(owner.context, error, pathUtf8, width, height);
}

} // namespace kelm
