#pragma once
// The EXIF block of a HEIC picture, rewritten as a JPEG stream
// (FF D8, then one APP1 "Exif" segment) for a JPEG EXIF reader.

#include <cstdint>
#include "zarn_common/tdatabuffer.h"

namespace kelm {

// width and height receive the primary image's size (0 when unreadable).
// The result is empty when there is no usable "Exif" block. Never throws.
tdatabuffer getExifFromHeicData(const uint8_t* bytes, int64_t length, int* width, int* height);
tdatabuffer getExifFromHeicFile(const char* pathUtf8, int* width, int* height);

// The rewrite alone, on the block as libheif hands it out (a 4-byte
// big-endian offset of the TIFF header, then the data). Empty when the
// block cannot become a JPEG segment.
tdatabuffer rewriteHeicExifBlock(const uint8_t* block, int64_t length, bool* recognised);

} // namespace kelm
