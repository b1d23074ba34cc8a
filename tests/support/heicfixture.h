#pragma once
// HEIC pictures made in the test with libheif's own HEVC encoder.

#include <cstdint>
#include <cstring>
#include <libheif/heif.h>
#include <string>
#include <vector>

namespace testsupport {

struct heicExifBlock {
    enum Kind { NONE, EXIF_API, RAW } kind { NONE };
    // EXIF_API: bytes handed to heif_context_add_exif_metadata (libheif adds
    // the 4-byte offset); RAW: the whole stored block, as it is.
    std::vector<uint8_t> bytes;
};

// Encodes a picture of two colours: left half `left`, right half `right`
// (R, G, B). Answers the file's bytes, empty on failure.
inline std::string makeHeic(int width, int height, const uint8_t left[3], const uint8_t right[3],
                            const heicExifBlock& exif = heicExifBlock())
{
    std::string result;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
            == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 95);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                memcpy(plane + y * stride + x * 3, x < width / 2 ? left : right, 3);
        bool ok = heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok;
        if (ok && exif.kind == heicExifBlock::EXIF_API)
            ok = heif_context_add_exif_metadata(context, handle, exif.bytes.data(), int(exif.bytes.size())).code
                == heif_error_Ok;
        if (ok && exif.kind == heicExifBlock::RAW)
            ok = heif_context_add_generic_metadata(context, handle, exif.bytes.data(), int(exif.bytes.size()),
                                                   "Exif", nullptr).code
                == heif_error_Ok;
        heif_writer writer;
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
            static_cast<std::string*>(userdata)->append(static_cast<const char*>(data), size);
            return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
        };
        if (ok && heif_context_write(context, &writer, &result).code != heif_error_Ok)
            result.clear();
    }
    heif_image_handle_release(handle);
    heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return result;
}

} // namespace testsupport
